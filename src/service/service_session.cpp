#include "service/service_session.h"

namespace ravonde {

TServiceSession SessionFromViper(const ViperReply& reply) {
  TServiceSession session;
  session.LastTime = reply.lastTime;
  session.LastIp = reply.lastIp;
  session.Token = reply.token;
  session.TbToken = reply.tbToken;
  session.Code = reply.code;
  session.SaleDisabled = reply.SaleDisabled();
  return session;
}

}  // namespace ravonde
