#pragma once
// TZelBmp: the pictures of the user interface (button glyphs, navigator arrows,
// button backgrounds, small icons) by name. Each is a Windows bitmap file "*.zel"
// in the resources folder, read the first time it is asked for and kept until the
// store goes, so every form that shows a glyph shares one loaded copy. The store
// owns what it hands out; callers copy the picture into their controls.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/Graphics.h"

namespace zelvora {

// X(property, file)
#define ZEL_RISORSE_GRAFICHE(X) \
    X(MedioZel, "medio.zel") \
    X(Annulla25, "Annulla25.zel") \
    X(Ok25, "Ok25.zel") \
    X(SalvaZel, "Salva.zel") \
    X(SalvaFileZel, "SalvaFile.zel") \
    X(ModificaZel, "Edit.zel") \
    X(BtnEsporta, "Esporta.zel") \
    X(BtnStampa, "Stampa.zel") \
    X(BtnScarto, "Scarto.zel") \
    X(BtnRefresh, "Refresh.zel") \
    X(BtnCassetto, "cassetto.zel") \
    X(BtnCestino, "Cancella1.zel") \
    X(PulsGrigio, "PulsGrigio.zel") \
    X(PulsBlu, "PulsBlu.zel") \
    X(Grigio, "Grigio.zel") \
    X(Azzurro, "Azzurro.zel") \
    X(Annulla, "Annulla.zel") \
    X(Ok, "Ok.zel") \
    X(Primo, "Primo.zel") \
    X(Precedente, "Precedente.zel") \
    X(Seguente, "Seguente.zel") \
    X(Ultimo, "Ultimo.zel") \
    X(Refresh, "Refresh.zel") \
    X(Salva, "Salva.zel") \
    X(New, "New.zel") \
    X(Edit, "Edit.zel") \
    X(Cancella1, "Cancella1.zel") \
    X(Cerca, "Cerca.zel") \
    X(Stampa, "Stampa.zel") \
    X(Stampe_Aggiuntive, "Stampe_Aggiuntive.zel") \
    X(Cassetto, "Cassetto.zel") \
    X(Monetine, "Monetine.zel") \
    X(ImmagineGrigio, "ImmagineGrigio.zel") \
    X(NOimmagine, "NOimmagine.zel") \
    X(StampaVideo, "StampaVideo.zel") \
    X(Reg, "Reg.zel") \
    X(Imbuto, "Imbuto.zel") \
    X(Ingranaggio, "Ingranaggio.zel") \
    X(VistaTabellare, "VistaTabellare.zel") \
    X(Email, "Email.zel") \
    X(DocPrimaNota, "DocPrimaNota.zel") \
    X(DocListini, "DocListini.zel") \
    X(DocOrdini, "DocOrdini.zel") \
    X(DocOrdiniEC, "DocOrdiniEC.zel") \
    X(Etichette_caricomerci, "Etichette_caricomerci.zel") \
    X(Designer, "Designer.zel") \
    X(Immagine, "Immagine.zel") \
    X(Arancione, "Arancione+.zel") \
    X(Blu, "Blu+.zel") \
    X(Fotog, "Fotog.zel") \
    X(Canc, "Canc.zel") \
    X(Copia, "Copia.zel") \
    X(Incolla, "Incolla.zel") \
    X(FrecciaSu, "frecciaSu.zel") \
    X(FrecciaGiu, "frecciaGiu.zel") \
    X(Key, "Key.zel") \
    X(CopiaD, "CopiaD.zel") \
    X(IncollaD, "IncollaD.zel") \
    X(Conservazione, "Conservazione.zel") \
    X(Stella, "Stella.zel")

class TZelBmp {
public:
    // cartella: the resources folder. avviso shows "Manca la risorsa: <path>" for a
    // missing file (empty: the platform's plain message box). Nothing is read here.
    explicit TZelBmp(std::string cartella, std::function<void(const std::string&)> avviso = {});
    TZelBmp(const TZelBmp&) = delete;
    TZelBmp& operator=(const TZelBmp&) = delete;

    const std::string& Cartella() const { return cartella_; }

    // Each property: the picture of its own file, read on the first call. A
    // missing file is reported once and gives an empty bitmap from then on; a file
    // that is not a valid bitmap raises zel::ui::EImageError on the first call and
    // gives the empty bitmap afterwards. Names are matched without regard to case.
#define ZEL_BMP_GETTER(nome, file) const zel::ui::TBitmap& nome() { return Carica(Slot::nome, file); }
    ZEL_RISORSE_GRAFICHE(ZEL_BMP_GETTER)
#undef ZEL_BMP_GETTER

private:
#define ZEL_BMP_SLOT(nome, file) nome,
    enum class Slot { ZEL_RISORSE_GRAFICHE(ZEL_BMP_SLOT) Count };
#undef ZEL_BMP_SLOT
    const zel::ui::TBitmap& Carica(Slot slot, std::string_view file);
    std::string Trova(std::string_view file) const;

    std::string cartella_;
    std::function<void(const std::string&)> avviso_;
    std::array<std::unique_ptr<zel::ui::TBitmap>, static_cast<std::size_t>(Slot::Count)> slot_;
};

}  // namespace zelvora
