#pragma once

namespace ravonde {

class TAlimama;
class TAlimamaUser;

// The account flows of the platform client as the sign-in calls them.
bool PlatformLogin(TAlimamaUser& user, int kind);
bool PlatformReloadAccount(TAlimamaUser& user);
void PlatformLoadAdZones(TAlimama& alimama);

}  // namespace ravonde
