#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ravonde::service {

// The demo catalogue of products that the service promotes, searches and pictures: the data file
// catalogue.json and the folder images/ that make_catalogue.py writes. Texts are UTF-8.
struct CatalogueCoupon {
  std::string id;
  int64_t shop = 0;
  std::string title;
  int64_t surplus = 0;
  std::string memo;
  std::string start;  // yyyy-mm-dd
  std::string end;
};

struct CatalogueProduct {
  int64_t id = 0;
  std::string title;
  double price = 0;
  double rate = 0;  // commission rate in percent
  std::optional<double> comRate;
  std::optional<double> qqRate;
  int64_t seller = 0;
  std::string shop;
  int userType = 0;   // 0 Taobao shop, 1 Tmall shop
  std::string image;  // file below the catalogue folder
  bool promotable = true;
  std::vector<CatalogueCoupon> coupons;
};

class Catalogue {
 public:
  // No value, and the reason in error, when the data file is missing or malformed.
  static std::optional<Catalogue> Load(const std::filesystem::path& folder, std::string& error);

  const std::vector<CatalogueProduct>& products() const { return products_; }
  const CatalogueProduct* Find(int64_t id) const;
  // Products whose title holds every word, in catalogue order.
  std::vector<const CatalogueProduct*> Search(const std::vector<std::string>& words, double minRate,
                                              bool couponOnly) const;
  std::filesystem::path PicturePath(const CatalogueProduct& product) const;

 private:
  std::filesystem::path folder_;
  std::vector<CatalogueProduct> products_;
};

}  // namespace ravonde::service
