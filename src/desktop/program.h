#pragma once

#include <memory>
#include <string>

namespace ravonde {

class TAlimama;
class TQQRichEdit;
class TGoodCoupons;

// The process-wide objects of the desktop program, made by the start-up window and kept until the
// process ends.
struct ProgramObjects {
  std::string ProgramVersion;
  std::unique_ptr<TAlimama> Alimama;
  std::unique_ptr<TQQRichEdit> QQRichEdit;
  std::unique_ptr<TGoodCoupons> GoodCoupons;

  ProgramObjects();
  ~ProgramObjects();
};

ProgramObjects& Program();

}  // namespace ravonde
