// The asset categories window headless on a copy of the template company:
// saving, discarding a blank row, the account descriptions, deleting and the
// refused close.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_RicercaPop.h"
#include "app/records/testing/Fixture.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "app/vat/windows/U_CespitiCategorie.h"
#include "platform/ui/Headless.h"

using namespace zel::ui;

namespace {

class CespitiCategorie : public zelvora::test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        app.SetModalRunner(risposte);
        app.SetTimerService(tempo);
        // The shared modules as the program builds them, the pictures of the message boxes too.
        ricerche = std::make_unique<zelvora::test::TRicercheDiProva>(dati, app, Company().DataRoot().string() + "/");
        zelvora::RegistraFinestraCespitiCategorie();
        // The firm's own asset account, which no category of the template's covers yet.
        Esegui({"INSERT INTO PDC_IT (CCO, DES, CESPITI) VALUES ('1235', 'Attrezzature informatiche', 1)"});
    }
    void TearDown() override {
        if (TForm* f = zelvora::IstanzaFinestra("TFCespitiCategorie")) delete f;
        ricerche.reset();
        RecordTest::TearDown();
    }
    const std::vector<std::string>& Avvisi() const { return ricerche->avvisi; }
    zelvora::TFCespitiCategorie* Apri() {
        auto* f = dynamic_cast<zelvora::TFCespitiCategorie*>(zelvora::CreaFinestraUnaVolta("TFCespitiCategorie"));
        if (f) f->Show();
        return f;
    }
    // What the account search delivers into a code.
    static void Scegli(zelvora::TFCespitiCategorie* f, const char* campo, const char* codice) {
        f->CatCespiti().FieldByName(campo).SetValue(std::string(codice));
    }

    TApplication app;
    std::shared_ptr<zelvora::test::TRisposteDiProva> risposte = std::make_shared<zelvora::test::TRisposteDiProva>();
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::unique_ptr<zelvora::test::TRicercheDiProva> ricerche;
};

TEST_F(CespitiCategorie, ANewCategoryIsSavedWithItsAccountsAndDescriptions) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Avvisi().empty()) << Avvisi().front();
    EXPECT_EQ(f->Caption(), "Catagorie Cespiti");
    EXPECT_FALSE(f->DES_CONTOAMMORTAMENTO->DropDown()) << "no search while browsing";
    EXPECT_EQ(f->frmStato(), zelvora::stBrowse);
    EXPECT_FALSE(f->btnSalva->Enabled());
    f->btnNuova->Click();
    EXPECT_EQ(f->frmStato(), zelvora::stInsert);
    EXPECT_TRUE(f->btnSalva->Enabled());
    EXPECT_FALSE(f->btnNuova->Enabled());
    Scegli(f, "CCO_CATEGORIA", "1235");
    // The depreciation account through its drop-down: the sub-accounts of the chart.
    ASSERT_TRUE(f->DES_CONTOAMMORTAMENTO->DropDown());
    auto* p = dynamic_cast<zelvora::TPannelloRicerca*>(f->DES_CONTOAMMORTAMENTO->PopupControl);
    ASSERT_NE(p, nullptr);
    zelvora::test::TRicercheDiProva::Digita(*p, *tempo, "Ammortamento attrezzature industriali");
    ASSERT_EQ(p->innerGrid->RowCount(), 1);
    zelvora::test::TRicercheDiProva::Scegli(*p, 0);
    EXPECT_EQ(f->CatCespiti().FieldByName("CCO_CONTOAMMORTAMENTO").AsString(), "941201");
    Scegli(f, "CCO_CONTOFONDOAMM", "192000");
    Scegli(f, "CCO_PLUS", "900400");
    f->CatCespiti().FieldByName("ALIQORDINARIA").SetValue(zel::Currency::Parse("12.5"));
    // A description set while editing has a blank on each side of the hyphen.
    EXPECT_EQ(f->DES_CONTOAMMORTAMENTO->Text(), "941201 - Ammortamento attrezzature industriali e commerciali");
    EXPECT_EQ(f->CatCespiti().FieldByName("DES_CATEGORIA").AsString(), "1235 - Attrezzature informatiche");
    // Emptying an account's description clears its code; the category's does not.
    f->CatCespiti().FieldByName("DES_CONTOFONDOAMM").SetValue(std::string());
    EXPECT_TRUE(f->CatCespiti().FieldByName("CCO_CONTOFONDOAMM").IsNull());
    f->CatCespiti().FieldByName("DES_CATEGORIA").SetValue(std::string());
    EXPECT_EQ(f->CatCespiti().FieldByName("CCO_CATEGORIA").AsString(), "1235");
    // Enter moves to the next control, except in the list.
    f->DES_CONTOCESPITE->SetFocus();
    Word invio = VK_RETURN;
    f->TastoGiu(invio, {});
    EXPECT_EQ(invio, 0);
    f->cxGrid1->DoEnter();
    invio = VK_RETURN;
    f->TastoGiu(invio, {});
    EXPECT_EQ(invio, VK_RETURN);
    f->cxGrid1->DoExit();
    // Closing while editing is refused.
    f->Close();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCespitiCategorie"), f);
    ASSERT_FALSE(Avvisi().empty());
    EXPECT_EQ(Avvisi().back(),
              "Si è in modifica o in inserimento di una categoria impossibile chiudere la finestra!\n"
              "Premere il pulsante salva e quindi chiudere la finestra");
    f->btnSalva->Click();
    EXPECT_EQ(f->frmStato(), zelvora::stBrowse);
    EXPECT_EQ(Testo("SELECT CCO_CONTOAMMORTAMENTO || '/' || COALESCE(CCO_CONTOFONDOAMM, '-') || '/' || CCO_PLUS "
                    "FROM CATCESPITI WHERE CCO_CATEGORIA = '1235'"),
              "941201/-/900400");
    EXPECT_EQ(Valuta("SELECT ALIQORDINARIA FROM CATCESPITI WHERE CCO_CATEGORIA = '1235'"), zel::Currency::Parse("12.5"));
    // The listing shows the saved row, its descriptions without blanks.
    EXPECT_EQ(f->CatCespiti().FieldByName("CCO_CATEGORIA").AsString(), "1235");
    EXPECT_EQ(f->CatCespiti().FieldByName("DES_PLUS").AsString(), "900400-Plusvalenze da alienazioni");
    EXPECT_EQ(f->DES_CATEGORIA->Text(), "1235-Attrezzature informatiche");

    // Changed afterwards: the same row.
    f->btnModifica->Click();
    EXPECT_EQ(f->frmStato(), zelvora::stEdit);
    Scegli(f, "CCO_MINUS", "950100");
    f->btnSalva->Click();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CATCESPITI WHERE CCO_CATEGORIA = '1235' AND CCO_MINUS = '950100'"), 1);
    f->Close();
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCespitiCategorie"), nullptr);
}

TEST_F(CespitiCategorie, ARowWithoutCategoryAndDepreciationAccountsIsDiscarded) {
    const std::int64_t prima = Intero("SELECT COUNT(*) FROM CATCESPITI");
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->btnNuova->Click();
    Scegli(f, "CCO_PLUS", "900400");
    Scegli(f, "CCO_MINUS", "950100");
    f->CatCespiti().FieldByName("ALIQORDINARIA").SetValue(zel::Currency::Parse("20"));
    f->CatCespiti().FieldByName("CCO_CATEGORIA").SetValue(std::string("    "));
    f->btnSalva->Click();
    EXPECT_EQ(f->frmStato(), zelvora::stBrowse);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CATCESPITI"), prima);
}

TEST_F(CespitiCategorie, ACategoryInUseIsNotDeletedAnUnusedOneAfterAsking) {
    // The template's "Mobili e arredi" holds one of the firm's assets; "Macchine d'ufficio elettroniche" none.
    Esegui({"INSERT INTO CESPITI (ID_CES, DESCRIZIONE, CCO_CAT) VALUES (901, 'Scrivania', '1230')"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->CatCespiti().Locate("ID_CAT", zel::db::Value(19)));
    f->btnCancella->Click();
    ASSERT_FALSE(Avvisi().empty());
    EXPECT_EQ(Avvisi().back(), "Impossibile cancellare la categoria \"1230-Mobili e arredi\" perché usata nei Cespiti !");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CATCESPITI WHERE ID_CAT = 19"), 1);
    ASSERT_TRUE(f->CatCespiti().Locate("ID_CAT", zel::db::Value(20)));
    f->btnCancella->Click();
    ASSERT_EQ(risposte->testi.size(), 1u);
    EXPECT_EQ(risposte->testi[0], "Cancellare la categoria \"1231-Macchine d'ufficio elettroniche\"?");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CATCESPITI WHERE ID_CAT = 20"), 0);
}

}  // namespace
