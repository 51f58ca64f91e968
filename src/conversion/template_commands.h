#pragma once

#include "alimama/records.h"
#include "conversion/pipeline.h"
#include "store/good_coupons.h"

namespace ravonde {

// The commands that turn a product into a text through the content template of the user's
// settings and hand it to the conversion.

// Search page "转换商品链接": the rendered text goes into the source box and the conversion
// page shows; the user starts the conversion. Nothing without a selected product (nullptr).
// coupon: the one chosen in the coupon box, nullptr for "不使用优惠券".
void ConvertSearchProduct(ConversionPipeline& pipeline, const TAuction* product,
                          const TCoupon* coupon);
// Search page "加入素材库": the rendered text is converted at once (which stores the product
// when it succeeds), then the search page shows again. The result of Conved; false without a
// selected product.
bool AddSearchProductToLibrary(ConversionPipeline& pipeline, const TAuction* product,
                               const TCoupon* coupon);

// Coupon library command "link": QuickAuction from the item, the rendered text into the source
// box, QuickMode on; the user starts the quick conversion.
void LinkCouponLibraryItem(ConversionPipeline& pipeline, const TGoodCoupon& item);
// Coupon library command "add": the rendered text is quick-converted at once, then the coupon
// library page shows again. The result of QuickConved.
bool AddCouponLibraryItem(ConversionPipeline& pipeline, const TGoodCoupon& item);

}  // namespace ravonde
