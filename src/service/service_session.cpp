/*
 * Overwrites the session's sign-in fields with a viper reply's, clearing a text where the reply
 * has it empty.
 */
#include "service/service_session.h"

namespace ravonde {

void TakeViperReply(TServiceSession& session, const ViperReply& reply) {
  session.LastTime = reply.lastTime;
  session.LastIp = reply.lastIp;
  session.Token = reply.token;
  session.TbToken = reply.tbToken;
  session.Code = reply.code;
  session.SaleDisabled = reply.SaleDisabled();
}

}  // namespace ravonde
