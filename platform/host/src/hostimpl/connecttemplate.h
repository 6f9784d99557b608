#pragma once
/// The class method "ConnectTemplate" of expansion templates: draws the template's items beside
/// the drawn item it was expanded onto (README.md, "ConnectTemplate").

namespace lmhost {

class Host;

/// Registers "ConnectTemplate" of `ExpansionTemplate` with the host's class library.
void InstallConnectTemplate(Host& host);

} // namespace lmhost
