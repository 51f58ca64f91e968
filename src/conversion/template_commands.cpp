/*
 * Renders a product or a coupon library item through the content template, loads the HTML into the
 * pipeline's shared rich content and hands on the text read back from it. Two commands put that
 * text into the source box and stop there; the other two convert it at once and return the
 * outcome. Since all share one rich content, each must load before it reads.
 */
#include "conversion/template_commands.h"

#include "conversion/templates.h"

namespace ravonde {
namespace {

// Reads the rendered HTML into the shared rich content: text with picture markers, and the
// pictures, which start downloading.
void LoadRendered(ConversionPipeline& pipeline, const TemplateValues& values, bool couponPresent,
                  bool replaceCouponLink) {
  pipeline.Rich().LoadHtml(
      RenderTemplate(pipeline.Config().ContentTemplate, values, couponPresent, replaceCouponLink));
}

}  // namespace

void ConvertSearchProduct(ConversionPipeline& pipeline, const TAuction* product,
                          const TCoupon* coupon) {
  if (product == nullptr) return;
  LoadRendered(pipeline, SearchTemplateValues(pipeline.context().settings, *product, coupon),
               coupon != nullptr, true);
  pipeline.Page().SetSourceText(pipeline.Rich().GetText());
  pipeline.Page().ShowMainPage(MainPage::kConversion);
}

bool AddSearchProductToLibrary(ConversionPipeline& pipeline, const TAuction* product,
                               const TCoupon* coupon) {
  if (product == nullptr) return false;
  LoadRendered(pipeline, SearchTemplateValues(pipeline.context().settings, *product, coupon),
               coupon != nullptr, true);
  pipeline.Page().ShowMainPage(MainPage::kConversion);
  // The text goes straight from the rich content to the conversion, so the source box keeps what
  // it held.
  const bool ok = pipeline.Conved(pipeline.Rich().GetText());
  pipeline.Page().ShowMainPage(MainPage::kSearch);
  return ok;
}

void LinkCouponLibraryItem(ConversionPipeline& pipeline, const TGoodCoupon& item) {
  SetQuickAuction(pipeline.QuickAuction, item);
  // An item's values carry no coupon link, so replaceCouponLink is false: with true,
  // "[!couponlink!]" would be replaced by an empty text.
  LoadRendered(pipeline, LibraryTemplateValues(item), true, false);
  pipeline.Page().SetSourceText(pipeline.Rich().GetText());
  // After the text: setting it clears QuickMode.
  pipeline.QuickMode = true;
  pipeline.Page().ShowMainPage(MainPage::kConversion);
}

bool AddCouponLibraryItem(ConversionPipeline& pipeline, const TGoodCoupon& item) {
  SetQuickAuction(pipeline.QuickAuction, item);
  LoadRendered(pipeline, LibraryTemplateValues(item), true, false);
  pipeline.Page().ShowMainPage(MainPage::kConversion);
  // Calls the quick conversion directly, so QuickMode, which only steers the start button, is not
  // set here.
  const bool ok = pipeline.QuickConved(pipeline.QuickAuction, pipeline.Rich().GetText());
  pipeline.Page().ShowMainPage(MainPage::kCouponLibrary);
  return ok;
}

}  // namespace ravonde
