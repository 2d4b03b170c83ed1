/*
 * Runs the journal-entry editor on a private connection, so that an entry of another year can be
 * opened without moving the program's own connection. The ConnessionePN base creates the
 * connection and an environment that refers to it; the editor is built on that environment, and
 * Apri points the connection at the requested database before loading the entry.
 */
#include "app/vat/windows/U_PrimaNotaSingola.h"

#include "app/core/windows/U_NAV.h"
#include "app/core/windows/U_RegistroFinestre.h"

namespace zelvora {

using namespace zel::ui;

internal::ConnessionePN::ConnessionePN(const TAmbientePrimaNota& amb)
    : Dati(std::make_unique<TSQLConnection>()), Ambiente(amb) {
    // Until the opener points it at the chosen year, the open year's database.
    if (amb.Record.Dati) {
        const zel::db::ConnectionParams& p = amb.Record.Dati->Params();
        Dati->SetDatabase(p.database);
        Dati->SetUser_Name(p.user);
        Dati->SetPassword(p.password);
        Dati->Risolutore = amb.Record.Dati->Risolutore;
    }
    Ambiente.Record.Dati = Dati.get();
}

void RegistraFinestraPrimaNotaSingola() {
    RegistraFinestra("TFPrimaNotaSingola",
                     [](TComponent* owner) -> TForm* { return new TFPrimaNotaSingola(owner, AmbientePrimaNota()); });
}

// ConnessionePN is the first base, so it is built before the editor and destroyed after it.
TFPrimaNotaSingola::TFPrimaNotaSingola(TComponent* AOwner, const TAmbientePrimaNota& amb)
    : internal::ConnessionePN(amb), TFPrimaNota(AOwner, internal::ConnessionePN::Ambiente) {
    for (ZelBitBtn* b : {NAV->Primo, NAV->precedente, NAV->seguente, NAV->ultimo, NAV->refresh, NAV->new_})
        if (b) b->SetVisible(false);
    if (NAV->cancella) NAV->cancella->OnClick = [this](TObject*) { CancellaSingola(); };
    TxT1 = new TLabel(this);
    TxT1->SetParent(this);
    TxT1->SetBounds(8, Height() - 60, 600, 13);
}

TFPrimaNotaSingola::~TFPrimaNotaSingola() = default;

bool TFPrimaNotaSingola::Apri(int id, const zel::db::ConnectionParams& conn) {
    // Closed first, so that the next opening uses the new parameters.
    Dati->Close();
    Dati->SetDatabase(conn.database);
    Dati->SetUser_Name(conn.user);
    Dati->SetPassword(conn.password);
    TFPrimaNota::Apri(id);
    return Editor().Aperta();
}

void TFPrimaNotaSingola::SetEtichetta(const std::string& testo) { TxT1->SetCaption(testo); }

void TFPrimaNotaSingola::CancellaSingola() {
    if (!Editor().Aperta()) return;
    // The window closes only when Cancella reports success; otherwise the entry stays on screen.
    if (Editor().Cancella()) Close();
}

}  // namespace zelvora
