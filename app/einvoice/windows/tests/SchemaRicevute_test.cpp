// A received file that breaks the official schema is told, with what it breaks,
// before the import reads or writes anything of it, and imported only when the
// user says so: in the import window and on the goods receipt's drop. The schema
// is the official one of the standards folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/einvoice/testing/FatturaFornitore.h"
#include "app/einvoice/windows/U_FatturaXMLFinestra.h"
#include "app/records/testing/Fixture.h"
#include "platform/ui/Headless.h"
#include "testing/Standard.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using namespace zel::ui;

// The program's question answered with `risposta` (its first button or not), its text kept.
class Domande : public IDialogPort {
public:
    TModalResult MessageDlg(const DialogRequest& r) override {
        testi.push_back(r.text);
        return risposta ? mrOk : mrCancel;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    std::vector<std::string> testi;
    bool risposta = false;
};

class SchemaRicevute : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        TZelForm::Rilascia();
        app.SetDialogPort(domande);
        TAmbienteFatturaXML x;
        x.Dati = &dati;
        x.PartitaIva = [] { return std::string("09876543210"); };
        x.SchemaFE = [] {
            const fs::path s = CartellaStandard() / "fatturapa";
            return TSchemaFatturaPA{(s / "xsd" / "Schema_del_file_xml_FatturaPA_v1.2.2.xsd").string(),
                                    (s / "catalog.xml").string()};
        };
        ImpostaAmbienteFatturaXML(x);
        RegistraFinestraFatturaXML();
    }
    void TearDown() override {
        if (TFFatturaXML* f = FFatturaXML()) f->Close();
        app.ProcessPosted();
        RimuoviFinestra("TFFatturaXML");
        TZelForm::Rilascia();
        ImpostaAmbienteFatturaXML({});
        RecordTest::TearDown();
    }
    std::string Scrivi(const std::string& nome, const std::string& testo) {
        const fs::path p = dir.Path() / nome;
        std::ofstream(p, std::ios::binary) << testo;
        return p.string();
    }
    // The supplier's invoice with a tax regime the schema does not know.
    std::string NonConforme() {
        std::string t = test::FatturaFornitore({});
        t.replace(t.find("<RegimeFiscale>RF01"), 19, "<RegimeFiscale>RF99");
        return Scrivi("IT05555555555_00001.xml", t);
    }
    std::int64_t Scritto() { return Intero("SELECT COUNT(*) FROM XML_IMPORT_IVA") + Intero("SELECT COUNT(*) FROM CARICO"); }
    TApplication app;
    std::shared_ptr<Domande> domande = std::make_shared<Domande>();
    zel::testing::TempDir dir;
};

TEST_F(SchemaRicevute, TheImportWindowAsksBeforeReadingAFileTheSchemaRefuses) {
    TFFatturaXML* x = CreaFatturaXML();
    ASSERT_NE(x, nullptr);
    const std::int64_t prima = Scritto();
    x->FileXML = NonConforme();
    EXPECT_FALSE(x->CaricaXML());
    ASSERT_EQ(domande->testi.size(), 1u);
    const std::string& d = domande->testi[0];
    EXPECT_EQ(d.rfind("Il file IT05555555555_00001.xml non è conforme allo schema ufficiale della fattura elettronica:", 0), 0u)
        << d;
    EXPECT_NE(d.find("RF99"), std::string::npos) << d;
    EXPECT_NE(d.find("Importarlo comunque?"), std::string::npos) << d;
    EXPECT_TRUE(x->Modello()->documenti.empty());
    EXPECT_EQ(Scritto(), prima);
    // Said yes: the file is read.
    domande->risposta = true;
    EXPECT_TRUE(x->CaricaXML());
    EXPECT_EQ(x->Modello()->documenti.size(), 1u);
    // A file the schema takes asks nothing.
    x->FileXML = Scrivi("IT05555555555_00002.xml", test::FatturaFornitore({}));
    EXPECT_TRUE(x->CaricaXML());
    EXPECT_EQ(domande->testi.size(), 2u);
    EXPECT_EQ(x->Modello()->documenti.size(), 2u);
}

TEST_F(SchemaRicevute, AFileDroppedOnTheGoodsReceiptIsCheckedBeforeAnythingIsWritten) {
    const std::int64_t prima = Scritto();
    ImportaFatturaRicevuta(NonConforme());
    ASSERT_EQ(domande->testi.size(), 1u);
    EXPECT_NE(domande->testi[0].find("non è conforme allo schema ufficiale"), std::string::npos);
    EXPECT_EQ(Scritto(), prima);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM FORN WHERE PIVA CONTAINING '05555555555'"), 0);
}

}  // namespace
}  // namespace zelvora
