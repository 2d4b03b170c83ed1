#pragma once
// The administration's side of the post-connect sequence: the version driver over
// the program's ladder, the balance-sheet layout check and ZelSvc.ini's writer.
#include "app/admin/U_AggDialoghi.h"
#include "app/core/U_AggiornamentoSchema.h"

namespace zelvora {

class TScalaAgg;

class TAggiornamentoSchema final : public IAggiornamentoSchema {
public:
    // `scala`: nullptr, the program's ladder; the pointed-to ladder outlives this object.
    explicit TAggiornamentoSchema(IAggDialoghiPtr dialoghi, const TScalaAgg* scala = nullptr);
    void AggiornaDatabase(TSQLConnection& dati, const TVarGlob& g) override;
    int VersioneDb(zel::db::Connection& conn) override;
    bool ControllaBil(zel::db::Connection& conn) override;
    void ScriviIniServizio(const TVarGlob& g) override;

private:
    IAggDialoghiPtr dialoghi_;
    const TScalaAgg* scala_;
};

// The user service's settings file for the workstation's login and role.
void ScriviIniServizio(const TVarGlob& g);

}  // namespace zelvora
