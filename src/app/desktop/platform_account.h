#pragma once

namespace ravonde {

class TAlimama;
class TAlimamaUser;

// PENDING: the account flows of the platform client, until they are in the core.
bool PlatformLogin(TAlimamaUser& user, int kind);
bool PlatformReloadAccount(TAlimamaUser& user);
void PlatformLoadAdZones(TAlimama& alimama);

}  // namespace ravonde
