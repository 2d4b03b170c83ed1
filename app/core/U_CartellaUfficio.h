#pragma once
// The office folder of a server workstation: the data root that the database
// server (running as its own account) and the office's users share. The setup
// tool makes it owned by the office group, group-writable and setgid; what the
// program adds under it (a company, a year) takes the group's rights too. A lone
// workstation keeps its companies in the program folder, the owner's only.
#include <string>

namespace zelvora {

// The mark of an office folder: setgid and writable by its group.
bool CartellaDelGruppo(const std::string& cartella);

// What was made at `percorso` under an office folder (`radice`) gets the group's
// rights: folders 02770, files 0660, for the entries this user owns. Nothing
// changes when `radice` is no office folder. Raises zel::os::OsError.
void DaiPermessiUfficio(const std::string& radice, const std::string& percorso);

// Where this workstation mounts the servers' shares: the setting
// CartellaCondivisioni of the section General of Zelvora.ini in `zelDir` when
// set, else a folder the user owns (zel::os::DefaultSharesFolder).
std::string CartellaCondivisioni(const std::string& zelDir);

// Where Data.ini and the updates lie on a workstation that reaches its companies
// on its own disk: Res of the office folder when it has one, else Res of the
// program folder `zelDir`; with '/'.
std::string CartellaResLocale(const std::string& zelDir, const std::string& cartellaUfficio);
// Data.ini there, the office folder read from Zelvora.ini in `zelDir` (key
// DataRoot of the section General).
std::string DataIniLocale(const std::string& zelDir);

}  // namespace zelvora
