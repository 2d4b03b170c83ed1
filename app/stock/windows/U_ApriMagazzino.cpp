/*
 * Opens stock windows by class name, so callers need only an interface and not the window's own
 * header. Each opener gets its window through Finestra, hands over the values and then shows it,
 * in that order; false means the class is not registered and the user has been warned.
 * TRigaVarianti covers the time between asking for a variant and getting the answer: Chiedi
 * remembers the row, and Prendi gives it back once if it still fits.
 */
#include "app/stock/windows/U_ApriMagazzino.h"

#include <stdexcept>
#include <string_view>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/U_VariantiArticolo.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using namespace zel::ui;

namespace {

// The window once and its interface; nullptr (after the warning) when not registered.
template <class I>
I* Finestra(std::string_view classe, TForm*& form) {
    form = CreaFinestraUnaVolta(classe);
    if (!form) {
        // substr(1) drops the leading T: TFSmartSerie is reported as FSmartSerie.
        MessaggioAttenzione(std::string(classe.substr(1)) + " non registrata");
        return nullptr;
    }
    // The interfaces do not derive from TForm, so this is a cast across the object. A registered
    // class without the interface is a programming error and throws, where a missing registration
    // only returns nullptr.
    auto* i = dynamic_cast<I*>(form);
    if (!i) throw std::logic_error(std::string(classe) + ": la finestra registrata non ha l'interfaccia attesa");
    return i;
}

}  // namespace

bool ApriSmartSerie(const TConsegnaSmartSerie& c) {
    TForm* f = nullptr;
    auto* s = Finestra<IFinestraSmartSerie>("TFSmartSerie", f);
    if (!s) return false;
    s->Imposta(c);
    f->Show();
    return true;
}

bool ApriCreaSeriale(int ID_NSERIE) {
    TForm* f = nullptr;
    auto* s = Finestra<IFinestraCreaSeriale>("TFCreaSeriale", f);
    if (!s) return false;
    s->Posiziona(ID_NSERIE);
    f->Show();
    return true;
}

bool ApriGeneraNumeroSerie(const TSerieProduzione& p, const std::string& articolo) {
    TForm* f = nullptr;
    auto* s = Finestra<IFinestraGeneraNumeroSerie>("TFGeneraNumeroSerie", f);
    if (!s) return false;
    s->Imposta(p, articolo);
    f->Show();
    return true;
}

bool ApriTaglieColori(const TConsegnaTaglieColori& c, const std::string& caption) {
    TForm* f = nullptr;
    auto* s = Finestra<IFinestraTaglieColori>("TFTaglieColori", f);
    if (!s) return false;
    s->Prepara(c);
    f->SetCaption(caption);
    f->Show();
    return true;
}

bool ApriGestioneVarianti(int ID_PADRE) {
    TForm* f = nullptr;
    auto* s = Finestra<IFinestraGestioneVarianti>("TFGestioneVarianti", f);
    if (!s) return false;
    s->CaricaPadre(ID_PADRE);
    f->Show();
    return true;
}

bool ApriGeneraCodAlfa(int ID_PADRE) {
    TForm* f = nullptr;
    auto* s = Finestra<IFinestraGeneraCodAlfa>("TFGeneraCodAlfa", f);
    if (!s) return false;
    s->SetPadre(ID_PADRE);
    f->Show();
    return true;
}

bool ApriPopColori(TModalitaVarianti modalita, int ID_PADRE, IDestinazioneVarianti* destinazione, bool modale) {
    TForm* f = nullptr;
    auto* s = Finestra<IFinestraPopColori>("TFPopColori", f);
    if (!s) return false;
    s->SetModalita(modalita);
    s->SetID_PADRE(ID_PADRE);
    s->SetDestinazione(destinazione);
    if (modale) {
        f->ShowModal();
        f->Release();  // freed once closed, as when shown modeless
    } else {
        f->Show();
    }
    return true;
}

bool ApriRicercaVarianti(int ID_PADRE, IDestinazioneVarianti* destinazione) {
    TForm* f = nullptr;
    auto* s = Finestra<IFinestraPopColori>("TFRicercaVarianti", f);
    if (!s) return false;
    s->SetID_PADRE(ID_PADRE);
    s->SetDestinazione(destinazione);
    f->Show();
    return true;
}

bool TRigaVarianti::Chiedi(TSQLConnection& dati, std::size_t riga, int ID_PADRE) {
    bool padre = false;
    Lettura(dati, [&](zel::db::Transaction& tr) { padre = HaVarianti(tr, ID_PADRE); });
    if (!padre) return false;
    Riga = static_cast<int>(riga);
    Padre = ID_PADRE;
    return true;
}

int TRigaVarianti::Prendi(std::size_t righe, const std::function<int(std::size_t)>& articoloDellaRiga) {
    const int r = Riga;
    // Cleared before the checks, so a second call answers -1 whatever this one finds.
    Riga = -1;
    // The sign is tested before the cast, as -1 would become a huge size_t. With Riga 2 and two
    // rows left, 2 >= 2 gives -1 and the row's item is not looked up.
    if (r < 0 || static_cast<std::size_t>(r) >= righe) return -1;
    return articoloDellaRiga(static_cast<std::size_t>(r)) == Padre ? r : -1;
}

}  // namespace zelvora
