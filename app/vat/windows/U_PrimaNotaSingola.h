#pragma once
// TFPrimaNotaSingola "Verifica Prima Nota": one journal entry of any fiscal year in
// the journal-entry editor, on a connection of its own to that year's database,
// without moving to other entries: it can be changed, saved or deleted (a delete
// closes the window). Opened by VerificaPrimaNotaAnno through IFinestraPrimaNotaSingola.
#include <memory>
#include <string>

#include "app/core/windows/U_ApriFinestre.h"
#include "app/journal/windows/U_PN.h"

namespace zelvora {

namespace internal {
// The window's own connection, made before the editor that uses it.
struct ConnessionePN {
    explicit ConnessionePN(const TAmbientePrimaNota& amb);
    std::unique_ptr<TSQLConnection> Dati;
    TAmbientePrimaNota Ambiente;
};
}  // namespace internal

// Registers TFPrimaNotaSingola with the dispatcher's window registry.
void RegistraFinestraPrimaNotaSingola();

class TFPrimaNotaSingola : private internal::ConnessionePN, public TFPrimaNota, public IFinestraPrimaNotaSingola {
public:
    TFPrimaNotaSingola(zel::ui::TComponent* AOwner, const TAmbientePrimaNota& amb);
    ~TFPrimaNotaSingola() override;

    zel::ui::TLabel* TxT1 = nullptr;

    bool Apri(int id, const zel::db::ConnectionParams& conn) override;
    void SetEtichetta(const std::string& testo) override;
    // The delete button: the entry deleted, the window closed.
    void CancellaSingola();
    TSQLConnection& ConnessionePN() { return *Dati; }
};

}  // namespace zelvora
