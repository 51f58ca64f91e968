// The earnings tiles of the main window and their reports to the service.
#include <QString>
#include <QTimer>

#include "alimama/alimama.h"
#include "app/pages/order_page.h"
#include "base/ui_dispatcher.h"
#include "service/service_channel.h"
#include "service/service_commands.h"
#include "ui/main_window.h"
#include "ui/pages/coupon_library_page.h"

namespace ravonde {
namespace {

QString AmountText(Currency amount) {
  return QString::fromStdString(amount.ToText());
}

}  // namespace

void TForm_Main::ReloadUserStatus() {
  const TAlimamaUser& user = alimama_.User;
  Label_Yestoday->setText(AmountText(user.YesterdayTotal));
  Label_CurMonth->setText(AmountText(user.CurMonthTotal));
  PostCommandAsync(context_, service_command::kIncome,
                   SettledIncomeRequest(user.YesterdayTotal, user.CurMonthTotal));
}

void TForm_Main::Timer1Timer() {
  TAlimamaUser& user = alimama_.User;
  if (!user.SignedIn) return;
  PageGoodCoupon->TimerTick();
  // The refresh lets messages through, and a handler among them may ask for another one.
  if (StatusBusy) return;
  Timer1->stop();
  StatusBusy = true;
  context_.ui.WaitPumping(0);

  const DateTime today = DateOf(NowLocal());
  // Only the first page counts: 100 orders a day are beyond what the tiles are for.
  auto todaysFees = [&](int queryType, int payStatus) {
    TPayments lines;
    // The request itself keeps the window painting while it waits.
    user.GetPayments(queryType, payStatus, today, today, 1, lines);
    return TotalFee(lines);
  };
  const Currency paid = todaysFees(1, 12);
  Label4->setText(AmountText(paid));
  context_.ui.WaitPumping(0);
  const Currency settled = todaysFees(3, 3);
  Label6->setText(AmountText(settled));
  context_.ui.WaitPumping(0);

  PostCommandAsync(context_, service_command::kIncome, TodayIncomeRequest(paid, settled));
  StatusBusy = false;
  Timer1->start();
}

}  // namespace ravonde
