// The item card's pictures, and copying and pasting the item.
#include "app/stock/windows/U_FArticoli.h"


#include "app/core/U_ZelFunctionChiavi.h"
#include "app/records/windows/U_AggiuntiviScheda.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_MyClipBoard.h"
#include "app/stock/U_ImmaginiArticolo.h"
#include "app/stock/U_Thumb.h"
#include "app/stock/windows/U_FBREVI.h"
#include "app/stock/windows/U_FDistinta.h"
#include "app/stock/windows/U_FGiacenza.h"
#include "app/stock/windows/U_FLotti.h"
#include "app/stock/windows/internal/Articoli.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FileDialogs.h"

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using namespace articoli;

// Puts the frame back to 264 x 258, unstretched and empty, before looking for anything. Each early
// return therefore leaves a blank frame, and the size IncollaImmagineClick gave to an earlier
// picture does not carry over to the next item or slot.
void TFArticoli::MostraImmagine() {
    Foto->Picture().Clear();
    Foto->SetWidth(264);
    Foto->SetHeight(258);
    Foto->SetStretch(false);
    LabFormato->SetCaption("");
    const int id = editor_.Articolo().ID_AAA();
    if (id <= 0 || editor_.IsNuovo()) return;
    // ItemIndex counts from 0 and slots from 1, so the first choice looks up slot 1. An empty path
    // means the slot has no picture.
    const std::string file = CercaImmagineArticolo(CartellaImmagini(amb_), SlotImmagine->ItemIndex() + 1, id);
    if (file.empty()) return;
    try {
        Foto->Picture().LoadFromFile(file);
    } catch (const std::exception& e) {
        // The reason goes into the format caption instead of a notice, so moving through items
        // with an unreadable picture does not stop the user.
        LabFormato->SetCaption(e.what());
        return;
    }
    LabFormato->SetCaption(ControlloFormatoImmagine(file));
}

void TFArticoli::SlotImmagineChange() { MostraImmagine(); }

// The text is built from the key inside a read transaction, so it carries the item as stored;
// changes typed on the card and not yet saved are not in it.
void TFArticoli::CopiaArticoloClick() {
    const int id = editor_.Articolo().ID_AAA();
    if (editor_.IsNuovo() || id < 1) return;
    std::string testo;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { testo = CopiaArticolo(tr, id); });
    // The clipboard's change notice confirms the copy.
    MyClip().StreamToClipBoard(testo, TTipoAppunti::Articolo);
}

// Writes the pasted item in a single unit of work, with the generators prepared before it starts.
// An error in either step becomes a notice and the card stays on its current item.
void TFArticoli::IncollaArticoloClick() {
    const std::string testo = MyClip().ClipBoardToStream(TTipoAppunti::Articolo);
    int id = 0;
    try {
        const TGeneratori gen = GeneratoriMagazzino(amb_, *cartelle_);
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { id = IncollaArticolo(tr, gen, testo); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    // The id is still 0 if IncollaArticolo gave no key; the card moves only to a real item.
    if (id >= 1) Mostra(id);
}

// Precondition shared by ApriImmagineClick and IncollaImmagineClick: true means the item has a
// description and is saved, so ID_AAA can be used to store a picture.
bool TFArticoli::ChiavePerImmagine() {
    if (zel::Trim(DES->Text()).empty()) {
        if (amb_.Record.Messaggio)
            amb_.Record.Messaggio("Prima di scegliere un'immagine inserire la descrizione dell'articolo !");
        return false;
    }
    if (editor_.IsNuovo()) {
        SalvaClick();  // the picture's name needs the item's key
        // SalvaClick hands back no result here, so the state is asked again: an item that is still
        // new was not saved, and has no key for the picture.
        if (editor_.IsNuovo()) return false;
    }
    return true;
}

void TFArticoli::ApriImmagineClick() {
    if (!ChiavePerImmagine()) return;
    TOpenDialog d(this);
    d.SetFilter(
        "All (*.gif;*.jpg;*.jpeg;*.bmp;*.png)|*.gif;*.jpg;*.jpeg;*.bmp;*.png|GIF Image (*.gif)|*.gif|"
        "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|PNG(*.png)|*.png");
    // A cancelled dialog ends here, but a new item has already been saved by ChiavePerImmagine.
    if (!d.Execute()) return;
    try {
        SalvaImmagineArticolo(CartellaImmagini(amb_), SlotImmagine->ItemIndex() + 1, editor_.Articolo().ID_AAA(),
                              d.FileName());
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    MostraImmagine();
    MostraPrimaImmagine();
}

// Looks at slot 1 whatever slot is selected, since the caption is about the item's first picture.
void TFArticoli::MostraPrimaImmagine() {
    const std::string prima = CercaImmagineArticolo(CartellaImmagini(amb_), 1, editor_.Articolo().ID_AAA());
    Immagine->SetCaption(prima.empty() ? "" : "Immagine: " + prima);
}

void TFArticoli::CopiaImmagineClick() {
    if (Foto->Picture().Empty()) return;
    Clipboard().SetAsPicture(Foto->Picture());
}

// Loads a 21 x 21 thumbnail of the slot 1 picture, on a white background, into the test image. An
// unsaved item or an empty slot leaves the image as it was.
void TFArticoli::imgTESTClick() {
    const int id = editor_.Articolo().ID_AAA();
    if (id <= 0 || editor_.IsNuovo()) return;
    const std::string file = CercaImmagineArticolo(CartellaImmagini(amb_), 1, id);
    if (file.empty()) return;
    try {
        imgTEST->Picture().LoadFromBytes(TThumb::Thumbnail(file, 21, 21, clWhite));
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
}

void TFArticoli::IncollaImmagineClick() {
    // The clipboard is read before ChiavePerImmagine, so that having no picture to paste does not
    // save a new item as a side effect.
    const TPicture foto = Clipboard().AsPicture();
    if (foto.Empty()) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Gli appunti non contengono un'immagine");
        return;
    }
    if (!ChiavePerImmagine()) return;
    try {
        IncollaImmagineArticolo(CartellaImmagini(amb_), SlotImmagine->ItemIndex() + 1, editor_.Articolo().ID_AAA(), foto);
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    MostraImmagine();
    MostraPrimaImmagine();
    // A large picture gets a display area shaped like it, stretched into it.
    if (foto.Format() == TPictureFormat::Bitmap) {
        // Has to come after MostraImmagine, which resets the frame to 264 x 258. Stretching is
        // turned on only when the computed area differs from that size: 264 x 258 stays
        // unstretched, 264 x 100 is stretched.
        const auto [l, a] = AreaImmagineIncollata(foto.Bitmap().Width(), foto.Bitmap().Height());
        Foto->SetWidth(l);
        Foto->SetHeight(a);
        Foto->SetStretch(l != 264 || a != 258);
    }
}

// Acts on the selected slot of a saved item, then looks the slot up again so the frame shows what
// is stored now.
void TFArticoli::CancellaImmagineClick() {
    const int id = editor_.Articolo().ID_AAA();
    if (id <= 0 || editor_.IsNuovo()) return;
    CancellaImmagineArticolo(CartellaImmagini(amb_), SlotImmagine->ItemIndex() + 1, id);
    MostraImmagine();
}

}  // namespace zelvora
