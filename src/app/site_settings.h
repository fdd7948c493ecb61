// The quote site and the pacing as the settings give them, for a run and
// for the set-up check alike, so that the check tries the very site the
// run would reach.
#ifndef TARLOX_APP_SITE_SETTINGS_H_
#define TARLOX_APP_SITE_SETTINGS_H_

#include "config/proxy_setting.h"
#include "net/quote_client.h"

// The site through `proxy` (no host: straight to it).
QuoteSite siteFromSettings(const ProxyServer& proxy);
Pacing pacingFromSettings();
// The site's port as the proxy rules and the messages take it: the
// setting's, else 443.
int32_t sitePortFromSettings();

#endif  // TARLOX_APP_SITE_SETTINGS_H_
