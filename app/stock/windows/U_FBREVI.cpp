#include "app/stock/windows/U_FBREVI.h"

#include <filesystem>

#include "app/core/U_GlobaliZel.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/stock/U_Articoli.h"
#include "app/stock/U_ListinoBrevi.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_FBREVI)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFBREVI::Classe), true);

// Settings keys of brevi.ini by dataset field.
constexpr std::pair<const char*, const char*> kChiavi[] = {
    {"ID_FOR", "ID_BREVI"}, {"ID_IVA", "ID_IVA"}, {"ID_M", "ID_MAGAZZINO"}, {"ID_VAL", "ID_EURO"}, {"ID_UM", "ID_UM"}};
}  // namespace

const TWindowClass& TFBREVI::Classe() {
    using T = TFBREVI;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFBREVI", zel::forms::U_FBREVI, "TShapedForm");
        c.On("btnApriFileClick", &T::btnApriFileClick).On("cxImportaClick", &T::cxImportaClick)
            .On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("DsValori", &T::DsValori).Component("ID_IVA", &T::ID_IVA).Component("ID_M", &T::ID_M)
            .Component("ID_VAL", &T::ID_VAL).Component("ID_UM", &T::ID_UM).Component("ID_BREVI", &T::ID_BREVI)
            .Component("btnApriFile", &T::btnApriFile).Component("cxImporta", &T::cxImporta)
            .Component("lblFile", &T::lblFile).Component("lblStato", &T::lblStato)
            .Component("Progresso", &T::Progresso);
        return c;
    }();
    return c;
}

std::string TFBREVI::FileImpostazioni() { return CartellaProgramma() + "/brevi.ini"; }

TFBREVI::TFBREVI(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      cartelle_(ConnessioniAnni(amb_)),
      valori_(zel::db::Dataset::CreateInMemory({{"ID_FOR", zel::db::FieldType::Integer},
                                                {"ID_IVA", zel::db::FieldType::Integer},
                                                {"ID_M", zel::db::FieldType::Integer},
                                                {"ID_VAL", zel::db::FieldType::Integer},
                                                {"ID_UM", zel::db::FieldType::Integer}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    int iva = 0, m = 0, val = 0, um = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        const TDefaultArticoli d(tr);
        iva = d.ID_IVA();
        m = d.ID_M();
        val = d.ID_VAL();
        um = d.ID_UM();
    });
    const zel::ini::TIniFile ini(FileImpostazioni());
    // The row stays in insert state: the lists drop down only over a row being edited.
    valori_.Append();
    DsValori->SetDataSet(&valori_);
    const int predefiniti[] = {1, iva, m, val, um};
    for (std::size_t i = 0; i < std::size(kChiavi); ++i) {
        const int v = ini.ReadInteger("Default", kChiavi[i].second, predefiniti[i]);
        valori_.FieldByName(kChiavi[i].first).SetValue(v > 0 ? zel::db::Value(v) : zel::db::Value());
    }
    if (TFComuniForm* c = FComuni()) {
        ID_IVA->SetRepositoryItem(c->Lookup("LkIvaArticoli"));
        ID_M->SetRepositoryItem(c->Lookup("LkMagazzino"));
        ID_VAL->SetRepositoryItem(c->Lookup("LkValute"));
        ID_UM->SetRepositoryItem(c->Lookup("LkUM"));
        ID_BREVI->SetRepositoryItem(c->Item("cxPopFORN"));
    }
}

TFBREVI::~TFBREVI() {
    if (DsValori) DsValori->SetDataSet(nullptr);
}

int TFBREVI::Valore(const char* campo) const {
    const zel::db::Field f = valori_.FieldByName(campo);
    return f.IsNull() ? 0 : f.AsInteger();
}

void TFBREVI::ImpostaFile(const std::string& file) {
    if (file != file_) {
        file_ = file;
        data_ = DataListinoBrevi(file, zel::Date());
        lblFile->SetCaption(file + "  (" + zel::DateToStr(data_) + ")");
    }
    btnApriFile->SetVisible(true);
}

void TFBREVI::btnApriFileClick() {
    TOpenDialog d(this);
    d.SetFilter("Xml|*.xml");
    if (d.Execute()) ImpostaFile(d.FileName());
}

void TFBREVI::cxImportaClick() {
    if (file_.empty()) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Scegliere il file del listino Brevi");
        return;
    }
    TImpostazioniBrevi imp;
    imp.ID_FOR = Valore("ID_FOR");
    imp.ID_IVA = Valore("ID_IVA");
    imp.ID_M = Valore("ID_M");
    imp.ID_VAL = Valore("ID_VAL");
    imp.ID_UM = Valore("ID_UM");
    TEsitoBrevi esito;
    try {
        // The whole file is read and checked before anything is written.
        const std::vector<TProdottoBrevi> prodotti = LeggiListinoBrevi(std::filesystem::path(file_));
        const TGeneratori gen = GeneratoriMagazzino(amb_, *cartelle_);
        Progresso->SetRange(0, 100);
        int percento = -1;
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            esito = ImportaListinoBrevi(tr, gen, prodotti, imp, data_, [&](int e, int n, const TEsitoBrevi& finora) {
                lblStato->SetCaption("Articoli elaborati: " + std::to_string(e) + " / " + std::to_string(n) +
                                     " Importati: " + std::to_string(finora.Importati) +
                                     " Aggiornati: " + std::to_string(finora.Aggiornati));
                const int p = n > 0 ? e * 100 / n : 0;
                if (p != percento) Progresso->SetPosition(percento = p);
                if (e % 250 == 1) Application().ProcessMessages();
            });
        });
    } catch (const std::exception& e) {
        Progresso->SetPosition(0);
        lblStato->SetCaption("");
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string(e.what()) + "\r\nNessun articolo è stato scritto.");
        return;
    }
    if (amb_.Record.Messaggio)
        amb_.Record.Messaggio("Articoli Brevi\r\nImportati: " + std::to_string(esito.Importati) +
                              "\r\nAggiornati: " + std::to_string(esito.Aggiornati));
    Close();
}

void TFBREVI::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFBREVI::FormClose(TCloseAction& Action) {
    try {
        zel::ini::TIniFile ini(FileImpostazioni());
        for (const auto& [campo, chiave] : kChiavi) ini.WriteInteger("Default", chiave, Valore(campo));
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
    Action = caFree;
}

}  // namespace zelvora
