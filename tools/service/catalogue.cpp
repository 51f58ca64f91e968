/*
 * Loads the demo products from catalogue.json into memory and answers lookups from that copy. Load
 * yields a whole catalogue or none: an entry that cannot be read throws out of ReadProduct, and
 * Load turns the exception into the error text. Find and Search scan the products in file order
 * and hand out pointers into the list, so those pointers must not outlive the catalogue.
 */
#include "catalogue.h"

#include <fstream>
#include <iterator>

#include "base/file_path.h"
#include "base/json.h"

namespace ravonde::service {
namespace {

// A required member that is missing makes at() throw, and one bad entry rejects the whole file.
CatalogueProduct ReadProduct(const Json& entry) {
  CatalogueProduct p;
  p.id = entry.at("id").get<int64_t>();
  p.title = entry.at("title").get<std::string>();
  p.price = entry.at("price").get<double>();
  p.rate = entry.at("rate").get<double>();
  // The two extra rates may be absent; they then stay without a value, and a search reply omits
  // them.
  if (entry.contains("comrate")) p.comRate = entry.at("comrate").get<double>();
  if (entry.contains("qqrate")) p.qqRate = entry.at("qqrate").get<double>();
  p.seller = entry.at("seller").get<int64_t>();
  p.shop = entry.at("shop").get<std::string>();
  p.userType = entry.at("userType").get<int>();
  p.image = entry.at("image").get<std::string>();
  p.promotable = entry.at("promotable").get<bool>();
  for (const Json& c : entry.at("coupons")) {
    p.coupons.push_back({c.at("id").get<std::string>(), c.at("shop").get<int64_t>(),
                         c.at("title").get<std::string>(), c.at("surplus").get<int64_t>(),
                         c.at("memo").get<std::string>(), c.at("start").get<std::string>(),
                         c.at("end").get<std::string>()});
  }
  return p;
}

}  // namespace

std::optional<Catalogue> Catalogue::Load(const std::filesystem::path& folder, std::string& error) {
  std::filesystem::path file = folder / "catalogue.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + PathText(file);
    return std::nullopt;
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::optional<Json> data = ReadJson(text);
  if (!data) {
    error = PathText(file) + " is not JSON";
    return std::nullopt;
  }
  Catalogue catalogue;
  catalogue.folder_ = folder;
  try {
    for (const Json& entry : data->at("products"))
      catalogue.products_.push_back(ReadProduct(entry));
  } catch (const Json::exception& e) {
    error = PathText(file) + ": " + e.what();
    return std::nullopt;
  }
  return catalogue;
}

// Null for an unknown id; if an id occurs twice, the first entry wins.
const CatalogueProduct* Catalogue::Find(int64_t id) const {
  for (const CatalogueProduct& p : products_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

std::vector<const CatalogueProduct*> Catalogue::Search(const std::vector<std::string>& words,
                                                       double minRate, bool couponOnly) const {
  std::vector<const CatalogueProduct*> found;
  for (const CatalogueProduct& p : products_) {
    if (p.rate < minRate || (couponOnly && p.coupons.empty())) continue;
    // With no words this stays true, so an empty search returns every product that passes the rate
    // and coupon filters.
    bool all = true;
    for (const std::string& word : words) all = all && p.title.find(word) != std::string::npos;
    if (all) found.push_back(&p);
  }
  return found;
}

std::filesystem::path Catalogue::PicturePath(const CatalogueProduct& product) const {
  return folder_ / product.image;
}

}  // namespace ravonde::service
