# The layers of src/, lowest first. A folder may include from its own layer and the layers below
# it, never from above; folders of one layer must not include each other in a circle. The check
# runs with the tests (tests/layers).
set(RAVONDE_LAYERS
  "base"
  "platform"
  "http"
  "service alimama store"
  "conversion coupons sending"
  "app"
  "ui"
  "desktop")
