#pragma once
// The stock windows' openers of windows built elsewhere: the quick batch and
// serial entry of a receipt row, the serial-number series, the variant generator
// and the variant editor. Each comes from the window registry ("<F...> non
// registrata" until registered) and takes its values through the interface below.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "app/stock/U_Seriali.h"
#include "platform/core/Currency.h"
#include "platform/ui/Forms.h"

namespace zelvora {

class TFCaricoMerci;

// The receipt row the quick entry fills: the receipt window (its rows and its
// `Smart` flag) and the values of the row.
struct TConsegnaSmartSerie {
    TFCaricoMerci* Carico = nullptr;
    int ID_AAA = 0;
    std::string DES;
    int ID_M = 0;
    zel::Currency LISTINO;
    std::string SCONTO;
    zel::Currency PREZZO;
};
class IFinestraSmartSerie {
public:
    virtual ~IFinestraSmartSerie() = default;
    virtual void Imposta(const TConsegnaSmartSerie& c) = 0;
};

class IFinestraCreaSeriale {
public:
    virtual ~IFinestraCreaSeriale() = default;
    // Puts the list on the series (0: left where it is).
    virtual void Posiziona(int ID_NSERIE) = 0;
};

// The produced row a numbered range of serials is loaded for.
class IFinestraGeneraNumeroSerie {
public:
    virtual ~IFinestraGeneraNumeroSerie() = default;
    virtual void Imposta(const TSerieProduzione& p, const std::string& articolo) = 0;
};
bool ApriGeneraNumeroSerie(const TSerieProduzione& p, const std::string& articolo);

struct TConsegnaTaglieColori {
    int ID_TIPO_TAGLIA = 0;
    int ID_PADRE = 0;
};
class IFinestraTaglieColori {
public:
    virtual ~IFinestraTaglieColori() = default;
    virtual void Prepara(const TConsegnaTaglieColori& c) = 0;
};

class IFinestraGestioneVarianti {
public:
    virtual ~IFinestraGestioneVarianti() = default;
    virtual void CaricaPadre(int ID_PADRE) = 0;
};

// The alphanumeric-code generator of a parent's children.
class IFinestraGeneraCodAlfa {
public:
    virtual ~IFinestraGeneraCodAlfa() = default;
    virtual void SetPadre(int ID_AAA) = 0;
};
bool ApriGeneraCodAlfa(int ID_PADRE);

// Who receives what a variant picker chose: in stock mode the child that the
// current row takes, in load mode the quantities per child that replace the
// current row (the parent's) by one row each.
struct TQuantitaVariante {
    int ID_AAA = 0;
    zel::Currency QUAN;
};
class IDestinazioneVarianti {
public:
    virtual ~IDestinazioneVarianti() = default;
    virtual void VarianteScelta(int ID_AAA) = 0;
    virtual void VariantiCaricate(const std::vector<TQuantitaVariante>& righe) = 0;
};
enum class TModalitaVarianti { Giacenza = 0, Carico = 1 };
class IFinestraPopColori {
public:
    virtual ~IFinestraPopColori() = default;
    virtual void SetModalita(TModalitaVarianti m) = 0;
    virtual void SetID_PADRE(int ID_AAA) = 0;
    virtual void SetDestinazione(IDestinazioneVarianti* d) = 0;
};

// Each shows its window (created once) with the values; false when it is not registered.
bool ApriSmartSerie(const TConsegnaSmartSerie& c);
bool ApriCreaSeriale(int ID_NSERIE);
bool ApriTaglieColori(const TConsegnaTaglieColori& c, const std::string& caption);
bool ApriGestioneVarianti(int ID_PADRE);
// The colour x size picker of a parent's children for a destination; `modale`:
// shown modal, returning once it closed.
bool ApriPopColori(TModalitaVarianti modalita, int ID_PADRE, IDestinazioneVarianti* destinazione, bool modale = false);
// The search of a parent's live children with a quantity each.
bool ApriRicercaVarianti(int ID_PADRE, IDestinazioneVarianti* destinazione);

// The row whose item's variants were asked for: the variant chosen goes to it only
// while it still holds that item.
struct TRigaVarianti {
    int Riga = -1, Padre = 0;
    // Remembers row `riga` of item ID_PADRE when the item has variants; false when it has none.
    bool Chiedi(TSQLConnection& dati, std::size_t riga, int ID_PADRE);
    // The row the answer is for, given once: -1 when none was asked, when the rows
    // (`righe` of them now) no longer reach it or when it holds another item.
    int Prendi(std::size_t righe, const std::function<int(std::size_t)>& articoloDellaRiga);
};

}  // namespace zelvora
