#pragma once
// TFRicercaImpostazioni's rules: how the searches of one table behave (fields
// offered and shown, their order, "contains" or "starts with", the offer to
// create a missing record, the fields of the intelligent mode), edited in browse
// and edit states and written in one unit of work.
#include <functional>
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionBase.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TRigaImpostazione {
    int IDRICERCAD = 0;
    std::string CAMPO, ALIAS, TABELLA, ANAGRAFICA, CONTIENE;
    int RICERCA = 0, MOSTRA = 0, ORDINE = 0, NUOVO = 0;
};

class TRicercaImpostazioni {
public:
    explicit TRicercaImpostazioni(const TAmbienteRecord& amb);

    // The searchable tables by upper-cased alias (text ALIAS, value IDRICERCAM).
    std::vector<TVoce> Tabelle();
    // Shows one table's definition (nothing when it is the one shown); browse state.
    void SetIDRICERCAM(int v);
    const std::string& Caption() const { return caption_; }
    bool InModifica() const { return modifica_; }

    void Modifica() { modifica_ = true; }
    // Drops the pending changes.
    void Annulla();
    // Writes the definition; with the intelligent mode on, a chosen field that is
    // not offered is offered (and shown) with a message naming its group.
    void Salva();
    // Whether the window may close ("Salvare o annullare ..." otherwise).
    bool PuoChiudere();

    // The fields, in ORDINE order.
    const std::vector<TRigaImpostazione>& Campi() const { return campi_; }
    // RICERCA, and MOSTRA with it. Only in edit state (refused otherwise).
    void SetRicerca(int IDRICERCAD, int v);
    void SetNuovo(int IDRICERCAD, int v);   // only fields of the searched table itself
    void SetContiene(int IDRICERCAD, const std::string& v);
    bool NuovoModificabile(const TRigaImpostazione& r) const { return r.TABELLA == r.ANAGRAFICA; }
    // Swaps ORDINE with the previous / next field; false at the ends.
    bool Su(int IDRICERCAD);
    bool Giu(int IDRICERCAD);

    int INTELLIGENTE = 0, ID_MAIUSCOLO = 0, ID_MINUSCOLO = 0, ID_NUMERO = 0;

private:
    void Carica();
    TRigaImpostazione* Riga(int id);
    bool Scambia(int id, int verso);
    TAmbienteRecord amb_;
    int id_ = 0;
    bool modifica_ = false;
    std::string caption_, tabella_;
    std::vector<TRigaImpostazione> campi_;
};

}  // namespace zelvora
