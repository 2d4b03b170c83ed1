#pragma once
// The steps of the schema-upgrade ladder that this program carries, with their
// statement texts.
#include "app/admin/U_FAggDB.h"

namespace zelvora {

void RegistraPassiAgg(TScalaAgg& scala);
// The program's ladder, registered once: what the version driver runs after a connection.
const TScalaAgg& ScalaProgramma();

}  // namespace zelvora
