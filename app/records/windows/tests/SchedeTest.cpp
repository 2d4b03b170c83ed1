// The registry cards, headless, on a company copied from the template, opened
// the way the program opens them: the window registry for the main window's
// command, the shared searches' quick creation for a customer typed in a search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <jpeglib.h>

#include "app/core/U_GlobaliINI.h"
#include "app/core/U_RiferimentiAzienda.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_FotoJpeg.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/recCCC.h"
#include "app/records/windows/U_AccreditiAddebiti.h"
#include "app/records/windows/U_AgentiProvvArticoli.h"
#include "app/records/windows/U_AggiungiCampo.h"
#include "app/records/windows/U_AliquoteIvaCassetto.h"
#include "app/records/windows/U_CassettoAgenti.h"
#include "app/records/windows/U_ClienteAggiuntivi.h"
#include "app/records/windows/U_Clienti.h"
#include "app/records/windows/U_CodiciClienti.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_Contratti.h"
#include "app/records/windows/U_ContrattiGestione.h"
#include "app/records/windows/U_Fornitori.h"
#include "app/records/windows/U_GrigliaAnagrafica.h"
#include "app/records/windows/U_Immagini.h"
#include "app/records/windows/U_Importa.h"
#include "app/records/windows/U_IvaIndetraibile.h"
#include "app/records/windows/U_LatoCliente.h"
#include "app/records/windows/U_MarcatoriLotti.h"
#include "app/records/windows/U_Pagamenti.h"
#include "app/records/windows/U_ProvvAgenti.h"
#include "app/records/windows/U_RegistroIncassiPagamenti.h"
#include "app/records/windows/U_Ricerca.h"
#include "app/records/windows/U_RubricaTelefonica.h"
#include "app/records/windows/U_rub2.h"
#include "app/records/windows/U_SchedeSemplici.h"
#include "app/records/windows/U_Spese.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "platform/ini/IniFile.h"
#include "app/records/windows/testing/SchedeDiProva.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_Stampa.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;

namespace {
// The extra-data boxes a card built, in column order.
std::vector<zel::ui::TEdit*> Caselle(zel::ui::TWinControl* box) {
    // Looks only at the direct children of the box, in the order of its control list, and skips
    // whatever is not a TEdit, so labels between the boxes do not shift the indexes. The pointers
    // stay owned by the form and are good only while the card lives.
    std::vector<zel::ui::TEdit*> v;
    for (int i = 0; i < box->ControlCount(); ++i)
        if (auto* e = dynamic_cast<zel::ui::TEdit*>(box->Controls(i))) v.push_back(e);
    return v;
}

// The fixture shared by the tests below. It starts each one with two live customers, 9001 and
// 9002, and a customer card opens on the last, so a test that does not navigate works on 9002,
// "Secondo". The helpers Esegui and Testo, the scripted answers in risposte, the collected avvisi
// and the company folder are inherited from the base class.
class Schede : public zelvora::test::TSchedeDiProva {
protected:
    void SetUp() override {
        // The hook is set before PreparaModuli, so that it is already in place when the shared
        // modules are prepared. The tests of quick creation depend on it to get from a shared
        // search to a registry card.
        a.ApriScheda = zelvora::ApriSchedaAnagrafica;
        PreparaModuli();
        // The sub-account is the group 3000 followed by the key on six digits, 3000009001 for key
        // 9001. D is the deletion flag: 0 is a live record, and deleting from the card turns it to
        // 1 without removing the row.
        Esegui("insert into CCC (ID_CLI, N, RAG, URAG, CCON, D) values (9001, 9001, 'Primo', 'PRIMO', '3000009001', 0)");
        Esegui("insert into CCC (ID_CLI, N, RAG, URAG, CCON, D) values (9002, 9002, 'Secondo', 'SECONDO', '3000009002', 0)");
    }
};

// One pass through the life of a customer: browse, insert with extra fields, destinations, e-mail
// and phone, save, delete. After the save the checks read the database with Testo, because the
// boxes on the card would show the typed text even if nothing had been written.
TEST_F(Schede, CustomerCardFromTheRegistryBrowsesInsertsAndDeletes) {
    // The registry returns a general form, so the cast also proves that the name is tied to the
    // right class. Nothing else frees the card here: the test deletes it at its end, and the same
    // pattern is used by the tests that follow.
    auto* f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Clienti");
    EXPECT_EQ(f->RAG->Text(), "Secondo") << "opens on the last customer";
    EXPECT_EQ(f->CodiceCliente->Text(), "3000009002 - Clienti");
    EXPECT_TRUE(f->RAG->ReadOnly());
    f->NAV->precedente->Click();
    EXPECT_EQ(f->Chiave(), 9001);
    EXPECT_EQ(f->RAG->Text(), "Primo");

    f->NAV->new_->Click();
    EXPECT_EQ(f->frmStato(), zelvora::stInsert);
    EXPECT_FALSE(f->RAG->ReadOnly());
    // Setting the index from code is paired with a direct call of the change handler, which is how
    // these tests stand in for a user's choice. Without that second call the card's reaction to
    // the new group would not be exercised.
    f->cbGruppo->SetItemIndex(0);
    f->GruppoCambiato();
    f->RAG->SetText("Terzo Srl");
    f->PIVA->SetText("01234567890");
    f->CHAR1->SetText("etichetta");
    // Dates are typed day first: 02/03/2026 is the 2nd of March and must come back from the
    // database as 2026-03-02. Day and month are both below 13 and different, so swapping them
    // would show.
    f->DATA1->SetText("02/03/2026");
    f->LOGIC1->SetChecked(true);
    f->DestRag->SetText("Magazzino");
    f->DestSdi->SetText("ABC1234");
    // Each call turns what the destination boxes hold into a new destination. The SDI code is
    // typed only for the first one, so the second can have it only by inheritance, which the count
    // of 2 after the save confirms.
    f->NuovaDestinazione();
    f->DestRag->SetText("Negozio");
    f->NuovaDestinazione();
    f->edEmail->SetText("terzo@esempio.it");
    f->AggiungiEmailClick();
    f->edTelTipo->SetText("Ufficio");
    f->edTelNum->SetText("02 1234");
    f->AggiungiTelefonoClick();
    f->NAV->Salva->Click();
    EXPECT_EQ(f->frmStato(), zelvora::stBrowse);
    // The key is known only after the save, and the checks below are built on it. When the save
    // fails, the first collected notice is printed with the failure, as it usually tells why there
    // is no key.
    const int id = f->Chiave();
    ASSERT_GT(id, 0) << (avvisi.empty() ? "" : avvisi[0]);
    const std::string k = std::to_string(id);
    // The new key cannot be known beforehand, so the expected sub-account is worked out from it
    // with the program's own function, using the customers' pattern 3000xx.
    EXPECT_EQ(Testo("select CCON from CCC where ID_CLI = " + k), zelvora::CalcolaCCON("3000xx", id));
    // The VAT number is stored with its country in front, on four characters: "IT", two blanks,
    // then the eleven digits typed. A comparison or search on this column has to take the blanks
    // into account.
    EXPECT_EQ(Testo("select PIVA from CCC where ID_CLI = " + k), "IT  01234567890");
    EXPECT_EQ(Testo("select CHAR1 || '/' || DATA1 || '/' || LOGIC1 from CCC where ID_CLI = " + k), "etichetta/2026-03-02/1");
    // The label has no member of its own to test, so it is found by component name. Its caption is
    // the configured name of the extra field, here "Testo1", and not the column name CHAR1.
    EXPECT_EQ(dynamic_cast<TLabel*>(f->FindComponent("lblCHAR1"))->Caption(), "Testo1");
    EXPECT_EQ(Testo("select count(*) from DESTINAS where CODICE_UNIVOCO_UFFICIO = 'ABC1234' and ID_CLI = " + k), "2")
        << "the second destination inherits the 7-character code";
    EXPECT_EQ(f->RAG->Text(), "Terzo Srl");
    EXPECT_EQ(Testo("select EMAIL from EMAIL where CHI = 'C' and ID_CHI = " + k), "terzo@esempio.it");
    EXPECT_EQ(Testo("select NUM from TELEFONI where CHI = 'C' and ID_CHI = " + k), "02 1234");
    // The database adds the customer's own address as a destination too.
    EXPECT_EQ(std::to_string(f->lbDestinazioni->Items().Count()), Testo("select count(*) from DESTINAS where ID_CLI = " + k));

    // Delete asks, flags and moves on.
    f->NAV->cancella->Click();
    // The scripted answers keep the text of the questions and messages shown, in order, so back()
    // is the latest one. Checking first that the list is not empty matters, since back() on an
    // empty vector is undefined.
    ASSERT_FALSE(risposte->testi.empty());
    EXPECT_EQ(risposte->testi.back(), "Cancellare il cliente: Terzo Srl ?");
    EXPECT_EQ(Testo("select D from CCC where ID_CLI = " + k), "1");
    // The card must not stay on the record just deleted. Only a different key is required, as
    // which neighbour is shown next is not what this test is about.
    EXPECT_NE(f->Chiave(), id);
    delete f;
}

// Follows a name typed in a search through the card and back: NewCliente opens the card in insert
// state, the save gives the key, and the key lands in the caller's row. The second half checks
// that a blank name leaves both the caller's row and the table untouched.
TEST_F(Schede, QuickCreationFromASearchOpensTheCardAndReturnsTheKey) {
    // Stands in for the row being edited by whoever asked for the customer, with just the key
    // field. The appended row starts with a null key, so a value found there afterwards can only
    // come from the quick creation.
    zel::db::Dataset riga(zel::db::FieldDefs{{"ID_CLI", zel::db::FieldType::Integer}});
    riga.Append();
    bool aperta = false;
    // The step runs while the card is open inside NewCliente, playing the user. An ASSERT inside
    // it leaves only the lambda, and its checks would go unnoticed if the card never opened; the
    // flag tested after the call covers that case.
    risposte->passo = [&](TForm& form) {
        auto* f = dynamic_cast<zelvora::TFClienti*>(&form);
        ASSERT_NE(f, nullptr);
        aperta = true;
        EXPECT_EQ(f->frmStato(), zelvora::stInsert);
        EXPECT_EQ(f->RAG->Text(), "Bianchi Spa");
        f->NAV->Salva->Click();
    };
    moduli->Comuni().NewCliente("Bianchi Spa", "RAG", "Cliente", &riga, "ID_CLI");
    ASSERT_TRUE(aperta);
    const int id = riga.FieldByName("ID_CLI").AsInteger();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Testo("select RAG from CCC where ID_CLI = " + std::to_string(id)), "Bianchi Spa");
    // An empty name writes nothing and returns nothing.
    zel::db::Dataset vuota(zel::db::FieldDefs{{"ID_CLI", zel::db::FieldType::Integer}});
    vuota.Append();
    const std::string prima = Testo("select count(*) from CCC");
    // Replaces the earlier step, whose check on the name would not suit this case. Two blanks are
    // typed on purpose: a name made only of spaces has to count as empty.
    risposte->passo = [&](TForm& form) {
        auto& f = dynamic_cast<zelvora::TFClienti&>(form);
        f.RAG->SetText("  ");
        f.NAV->Salva->Click();
    };
    moduli->Comuni().NewCliente("x", "RAG", "Cliente", &vuota, "ID_CLI");
    EXPECT_TRUE(vuota.FieldByName("ID_CLI").IsNull());
    EXPECT_EQ(Testo("select count(*) from CCC"), prima);
}

// Besides saving a full term, this test covers the less regular cases: a term without the
// e-invoice method, a stored code the list does not know, and a term with no description. It also
// has the card compute a plan of instalments.
TEST_F(Schede, PaymentTermCardSavesATermAndItsTestPageListsTheInstalments) {
    auto* f = dynamic_cast<zelvora::TFPagamenti*>(zelvora::CreaFinestraUnaVolta("TFPagamenti"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Pagamenti");
    // The counter is read before anything is inserted, to be compared after the first save. One
    // saved term must advance it by exactly one, so a number taken twice or wasted would show.
    const std::string n = Testo("select NUMERO from NUMERATORI where TABELLA = 'PAGAMEN'");
    f->NAV->new_->Click();
    f->PAGAME->SetText("Tre rate");
    f->RATE->SetText("3");
    f->PAGIVA->SetItemIndex(2);
    // The e-invoice payment method is picked among the official codes.
    ASSERT_GT(f->COD_MP->Items().Count(), 20);
    EXPECT_EQ(f->COD_MP->Items()[0], "");
    int mp05 = -1;
    // The position in the list is not assumed: the entry is found by its prefix, code and
    // separator together, since the text after it is a description. A missing code leaves -1, and
    // position 0 is the empty choice, hence the check for a value above 0.
    for (int i = 0; i < f->COD_MP->Items().Count(); ++i)
        if (f->COD_MP->Items()[i].rfind("MP05 - ", 0) == 0) mp05 = i;
    ASSERT_GT(mp05, 0);
    f->COD_MP->SetItemIndex(mp05);
    // Two rules meet here. Leaving the day box brings 31 down to 28, a day every month has; then
    // the save writes 0 anyway, because the month-end box is off and the day has no meaning
    // without it.
    f->INIZ_FM->SetChecked(false);
    f->INIZ_FM_GG->SetText("31");
    f->GiornoFineMeseUscita(f->INIZ_FM_GG);
    EXPECT_EQ(f->INIZ_FM_GG->Text(), "28");
    f->NAV->Salva->Click();
    const int id = f->Chiave();
    ASSERT_GT(id, 0) << (avvisi.empty() ? "" : avvisi[0]);
    EXPECT_EQ(Testo("select PAGAME from PAGAMEN where ID_PAG = " + std::to_string(id)), "Tre rate");
    EXPECT_EQ(Testo("select COD_MP from PAGAMEN where ID_PAG = " + std::to_string(id)), "MP05");
    EXPECT_EQ(Testo("select INIZ_FM_GG from PAGAMEN where ID_PAG = " + std::to_string(id)), "0")
        << "kept at 0 while the month-end box is off";
    EXPECT_EQ(Testo("select NUMERO from NUMERATORI where TABELLA = 'PAGAMEN'"), std::to_string(std::stoi(n) + 1));
    // The test page works on the term just saved, with three instalments. The first is 220,00 and
    // the second 500,00; with a total of 1.220,00 that leaves 500,00 for the third. Amounts are
    // searched inside the line, so the date beside them does not matter.
    f->TestData->SetText("10/01/2026");
    f->CalcolaClick();
    ASSERT_EQ(f->lbRate->Items().Count(), 3);
    EXPECT_NE(f->lbRate->Items()[0].find("220,00"), std::string::npos) << f->lbRate->Items()[0];
    EXPECT_NE(f->lbRate->Items()[1].find("500,00"), std::string::npos);
    EXPECT_NE(f->lblSomma->Caption().find("1.220,00"), std::string::npos) << f->lblSomma->Caption();
    // A new term without the method is saved, and the user is told it cannot go on an e-invoice.
    f->NAV->new_->Click();
    f->PAGAME->SetText("Contanti");
    f->RATE->SetText("1");
    f->NAV->Salva->Click();
    // The term is saved even though the message about the missing method follows. That message is
    // a warning, not a refusal, and so the key must be a new one, above the first term's.
    ASSERT_GT(f->Chiave(), id);
    EXPECT_EQ(Testo("select coalesce(COD_MP, '') from PAGAMEN where ID_PAG = " + std::to_string(f->Chiave())), "");
    ASSERT_FALSE(risposte->testi.empty());
    EXPECT_EQ(risposte->testi.back(), "Attenzione manca il codice di pagamento FE: la forma di pagamento non potrà essere "
                             "usata nelle fatture elettroniche finché non lo si sceglie");
    // A code the official list lacks (typed by an older version) is shown as it is.
    Esegui("update PAGAMEN set COD_MP = 'MPX9' where ID_PAG = " + std::to_string(f->Chiave()));
    // The card holds its own copy of the record, so the code changed directly in the table is seen
    // only by a card opened again. The key was read from the old card before it is freed here.
    delete f;
    f = dynamic_cast<zelvora::TFPagamenti*>(zelvora::CreaFinestraUnaVolta("TFPagamenti"));  // on the last term
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->COD_MP->Items()[f->COD_MP->ItemIndex()], "MPX9");
    // An empty description discards the new term.
    f->NAV->new_->Click();
    f->NAV->Salva->Click();
    EXPECT_EQ(f->frmStato(), zelvora::stBrowse);
    EXPECT_EQ(Testo("select count(*) from PAGAMEN where PAGAME is null or PAGAME = ''"), "0");
    delete f;
}

// Creates one supplier from the card and one from a search, then renumbers both from the drawer.
// The two parts are tied: the final counter is right only if exactly those two suppliers are live.
TEST_F(Schede, SupplierCardInsertsAndQuickCreationReturnsTheKeyAndTheDrawerRenumbers) {
    auto* f = dynamic_cast<zelvora::TFFornitori*>(zelvora::CreaFinestraUnaVolta("TFFornitori"));
    ASSERT_NE(f, nullptr);
    f->NAV->new_->Click();
    f->RAG->SetText("Fornitore Uno");
    f->NAV->Salva->Click();
    const int id = f->Chiave();
    ASSERT_GT(id, 0);
    // The box joins the sub-account and the name of the group, as on the customer card but with
    // the suppliers' pattern 7000xx.
    EXPECT_EQ(f->CodiceFornitore->Text(), zelvora::CalcolaCCON("7000xx", id) + " - Fornitori");
    zel::db::Dataset riga(zel::db::FieldDefs{{"ID_FOR", zel::db::FieldType::Integer}});
    riga.Append();
    risposte->passo = [&](TForm& form) {
        auto& s = dynamic_cast<zelvora::TFFornitori&>(form);
        EXPECT_EQ(s.RAG->Text(), "Due Srl");
        s.NAV->Salva->Click();
    };
    moduli->Comuni().NewFornitore("Due Srl", "RAG", "Fornitore", &riga, "ID_FOR");
    EXPECT_GT(riga.FieldByName("ID_FOR").AsInteger(), id);
    // The drawer's "senza buchi": the two live suppliers become 1 and 2.
    risposte->passo = [&](TForm& form) { dynamic_cast<zelvora::TFCassettoFornitori&>(form).btnSenzaBuchi->Click(); };
    f->NAV->cassetto->Click();
    // The counter holds the next number to give out, not the last one used. With the suppliers
    // renumbered 1 and 2 it must therefore stand at 3.
    EXPECT_EQ(Testo("select NUMERO from NUMERATORI where TABELLA = 'FORN'"), "3");
    EXPECT_EQ(risposte->testi.back(), "Sistemata la numerazione");
    delete f;
}

// Covers the limits on percentages, the rate that may be neither changed nor deleted, and the
// choice of a pro-rata by key. The two pro-rata rows are inserted in reverse order, so that a list
// in insertion order would fail the check on its first name.
TEST_F(Schede, VatRateCardLimitsPercentagesAndLocksTheBuiltInRate) {
    Esegui("insert into PRORATA (ID_PRORATA, PRORATA) values (902, 'Pro rata 2')");
    Esegui("insert into PRORATA (ID_PRORATA, PRORATA) values (901, 'Pro rata 1')");
    auto* f = dynamic_cast<zelvora::TFAliquoteIva*>(zelvora::CreaFinestraUnaVolta("TFAliquoteIva"));
    ASSERT_NE(f, nullptr);
    // Walks forward from the first record until key 7 is shown. The loop also ends when the next
    // button is disabled on the last record, so a missing rate gives a failed assertion and not an
    // endless loop.
    f->NAV->Primo->Click();
    while (f->Chiave() != 7 && f->NAV->seguente->Enabled()) f->NAV->seguente->Click();
    ASSERT_EQ(f->Chiave(), 7) << "the template's items and customers' rate";
    // The refusal comes before the state changes: the card must still be browsing after the click.
    // Had it gone into edit state, the following delete and insert would start from the wrong
    // state.
    f->NAV->Edit->Click();
    EXPECT_EQ(f->frmStato(), zelvora::stBrowse);
    EXPECT_EQ(risposte->testi.back(), "Impossibile modificare questa aliquota iva!");
    f->NAV->cancella->Click();
    EXPECT_EQ(risposte->testi.back(), "Impossibile cancellare questa aliquota iva!");
    f->NAV->new_->Click();
    // The code proposed for a new rate is "ES " followed by the number in the counter of the VAT
    // table, so the number is read here rather than fixed in the test.
    const std::string n = Testo("select NUMERO from NUMERATORI where TABELLA = 'IVA'");
    EXPECT_EQ(dynamic_cast<TEdit*>(f->FindComponent("DBI"))->Text(), "ES " + n);
    f->IV_A->SetText("Ventidue");
    // A minus sign typed by mistake is dropped when the box is left: -22 becomes 22. The other
    // percentage, 150, gets no such call, so its limit of 100 has to be applied by the save.
    f->ALIVA->SetText("-22");
    f->PercentualeUscita(f->ALIVA);
    EXPECT_EQ(f->ALIVA->Text(), "22");
    f->IVAINDETR->SetText("150");
    // The shared pro-rata list, by key, after an empty choice.
    auto* prorata = dynamic_cast<TComboBox*>(f->FindComponent("ID_PRORATA"));
    ASSERT_NE(prorata, nullptr);
    // Three entries are the empty choice and the two rows. Position 2 is therefore "Pro rata 2",
    // whose key 902 is the one expected in the saved rate, while the shared list itself holds only
    // the two real rows.
    ASSERT_EQ(prorata->Items().Count(), 3);
    EXPECT_EQ(prorata->Items()[1], "Pro rata 1");
    EXPECT_EQ(moduli->DatiComuni().LkProRata.size(), 2u) << "the shared list, read as the card opened";
    prorata->UserSelect(2);
    f->NAV->Salva->Click();
    const int id = f->Chiave();
    ASSERT_GT(id, 0);
    // The four values joined are the rate without its minus sign (22), the non-deductible part cut
    // from 150 to 100, the flag that offers the rate for items, on without being touched, and the
    // pro-rata key.
    EXPECT_EQ(Testo("select cast(ALIVA as integer) || '/' || cast(IVAINDETR as integer) || '/' || ARTICOLI || '/' || "
                    "ID_PRORATA from IVA where ID_IVA = " + std::to_string(id)),
              "22/100/1/902");
    delete f;
}

// Two ways in which a save treats poor input: the bank is kept without the code that is too short,
// while the carrier without a name is dropped altogether.
TEST_F(Schede, BankCardRefusesAShortBicAndCarrierCardDropsAnEmptyName) {
    auto* b = dynamic_cast<zelvora::TFBanche*>(zelvora::CreaFinestraUnaVolta("TFBanche"));
    ASSERT_NE(b, nullptr);
    b->NAV->new_->Click();
    b->AGE->SetText("Banca Uno");
    // ABI holds digits only, so the handler strips the letter and "12x" becomes "12". The code is
    // not completed to its full length, and the short value is what gets stored.
    b->ABI->SetText("12x");
    b->CodiceCambiato(b->ABI);
    EXPECT_EQ(b->ABI->Text(), "12");
    b->BIC->SetText("ABCDEFG");
    b->NAV->Salva->Click();
    // Seven characters are one short of the minimum. The message does not stop the save: the bank
    // gets its key and the BIC is left empty, as the query after it shows with nothing before the
    // bar.
    EXPECT_EQ(risposte->testi.back(), "Il codice BIC (Swift) deve essere di almeno 8 caratteri !");
    const int id = b->Chiave();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Testo("select coalesce(BIC, '') || '|' || ABI from BAN where ID_BAN = " + std::to_string(id)), "|12");
    // "Aggiorna" shows what another workstation saved meanwhile.
    Esegui("update BAN set AGE = 'Banca Due' where ID_BAN = " + std::to_string(id));
    // Shows that the change made in the table does not reach the open card by itself. Only the
    // refresh reads the record again, and it must stay on the same key.
    EXPECT_EQ(b->AGE->Text(), "Banca Uno");
    b->NAV->refresh->Click();
    EXPECT_EQ(b->AGE->Text(), "Banca Due");
    EXPECT_EQ(b->Chiave(), id);
    delete b;
    auto* s = dynamic_cast<zelvora::TFSpedizioni*>(zelvora::CreaFinestraUnaVolta("TFSpedizioni"));
    ASSERT_NE(s, nullptr);
    // The count is compared before and after instead of looking for an empty name, so the check
    // holds whatever carriers the template brings.
    const std::string prima = Testo("select count(*) from SPED");
    s->NAV->new_->Click();
    s->NAV->Salva->Click();
    EXPECT_EQ(s->frmStato(), zelvora::stBrowse);
    EXPECT_EQ(Testo("select count(*) from SPED"), prima);
    delete s;
}

// The same Esc key has two meanings depending on the state: it saves in insert or edit and closes
// the card in browse. The test goes through insert, edit and browse in that order, checking each
// time whether the card is still visible.
TEST_F(Schede, CardKeysEscSavesWhileEditingAndClosesWhileBrowsing) {
    auto* s = dynamic_cast<zelvora::TFSpedizioni*>(zelvora::CreaFinestraUnaVolta("TFSpedizioni"));
    ASSERT_NE(s, nullptr);
    // The card is shown first, since the keys are sent to the window and the later checks tell
    // staying open from closing by its visibility.
    s->Show();
    s->PressKey(VK_ADD);
    ASSERT_EQ(s->frmStato(), zelvora::stInsert);
    s->RAG->SetText("Corriere Espresso");
    s->PressKey(VK_ESCAPE);
    EXPECT_EQ(s->frmStato(), zelvora::stBrowse);
    EXPECT_TRUE(s->Visible());
    const int id = s->Chiave();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Testo("select RAG from SPED where ID_SPE = " + std::to_string(id)), "Corriere Espresso");
    // Enter edits the record shown; Esc saves the change.
    s->PressKey(VK_RETURN);
    ASSERT_EQ(s->frmStato(), zelvora::stEdit);
    s->RAG->SetText("Corriere Lento");
    s->PressKey(VK_ESCAPE);
    EXPECT_EQ(s->frmStato(), zelvora::stBrowse);
    EXPECT_EQ(Testo("select RAG from SPED where ID_SPE = " + std::to_string(id)), "Corriere Lento");
    // No question or message is expected in the whole sequence. Each one that did appear is
    // reported with its text, which tells more than a failed count.
    for (const std::string& t : risposte->testi) ADD_FAILURE() << t;
    // Browsing, Esc closes the card.
    s->PressKey(VK_ESCAPE);
    EXPECT_FALSE(s->Visible());
    delete s;
}

// Starts with the commissions of documents, then moves to the agent's own commissions on items and
// ends with the network of agents in the drawer. The steps run inside windows opened by the card's
// buttons.
TEST_F(Schede, AgentCardRecomputesAndChecksCommissions) {
    // The shared form has to stay alive for the whole test, because the item cell further down
    // finds its item through the shared search. This local variable hides the fixture's member of
    // the same name.
    Owned<zelvora::TFComuniForm> comuni(zelvora::CreaFComuni(nullptr, *moduli, azienda.DataRoot().string() + "/"));
    Esegui("insert into AAA (ID_AAA, CODA, DES, PROVVIG, D) values (9001, 'A1', 'Articolo', 5, 0)");
    // The document starts with a commission of 0 although its item pays 5 per cent. Recomputing
    // gives 5 on a row of 100, and the total is -5 because a document of kind 4 counts against the
    // agent.
    Esegui("insert into DOCMAST (ID_DOC, ID_TIPODOC, PAGATO, TOTPROV) values (9101, 4, 0, 0)");
    Esegui("insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, IMPONIBILE, PERC_PROV, PROV) values (9201, 9101, 9001, 100, 0, 0)");
    auto* a = dynamic_cast<zelvora::TFAgenti*>(zelvora::CreaFinestraUnaVolta("TFAgenti"));
    ASSERT_NE(a, nullptr);
    a->SistemaClick();
    EXPECT_EQ(Testo("select cast(TOTPROV as integer) from DOCMAST where ID_DOC = 9101"), "-5");
    a->ControlloClick();
    EXPECT_EQ(a->lblControllo->Caption(), "Non ci sono errori");
    // The agent's own commissions on items: adding all twice adds each item once.
    Esegui("insert into AGENTI (ID_AGE, N, RAG, D) values (9001, 1, 'Agente Uno', 0)");
    // The agent was added to the table after the card had opened, so the card is moved to the last
    // record to show it. The assertion matters: what follows is written for the agent shown.
    a->NAV->ultimo->Click();
    ASSERT_EQ(a->Chiave(), 9001);
    risposte->passo = [&](TForm& form) {
        auto& f = dynamic_cast<zelvora::TFAgentiProvvArticoli&>(form);
        auto premi = [&](const char* nome) { dynamic_cast<TButton*>(f.FindComponent(nome))->Click(); };
        // This is the data set behind the grid, so changes made through it and through the cells
        // act on the same rows. The reference is good only while the window is open, and it is
        // used only inside this step.
        zel::db::Dataset& righe = *f.DsArticoli->DataSet();
        premi("btnTutti");
        // The number of items depends on the template, so it is taken from the first press and
        // used as the reference. A second press that doubled the rows, instead of skipping the
        // ones already there, would change it.
        const int n = righe.RecordCount();
        ASSERT_GE(n, 1);
        premi("btnTutti");
        EXPECT_EQ(righe.RecordCount(), n);
        // Read-only until "modifica"; the percentage typed is written by "salva".
        int riga = -1;
        for (int r = 0; r < n; ++r)
            if (f.Griglia->CellText(r, 0) == "A1") riga = r;
        ASSERT_GE(riga, 0);
        // The same edit is tried twice. UserEditCell reports false while the grid is read-only,
        // and succeeds once the edit button has been pressed, so the protection is checked on the
        // very cell that is then changed.
        EXPECT_TRUE(f.Griglia->ReadOnly());
        EXPECT_FALSE(f.Griglia->UserEditCell(riga, 3, "4,5"));
        f.btnModifica->Click();
        ASSERT_TRUE(f.Griglia->UserEditCell(riga, 3, "4,5"));
        f.btnSalva->Click();
        EXPECT_TRUE(f.Griglia->ReadOnly());
        // "aggiungi": the item chosen fills the row; one the list holds already is refused
        // and the row stays in edit with what was chosen, another is written with its key.
        f.btnAggiungi->Click();
        // Sets only the key, as a choice from the list would. The code shown in the first column
        // has to follow from the key, and this item already has its commission, so the save that
        // follows must refuse it.
        righe.FieldByName("ID_AAA").SetValue(zel::db::Value(9001));
        EXPECT_EQ(f.Griglia->CellText(f.Griglia->Row(), 0), "A1");
        f.btnSalva->Click();
        ASSERT_FALSE(risposte->testi.empty());
        EXPECT_EQ(risposte->testi.back(), "Errore nel salvataggio\nL'articolo Articolo ha già una provvigione per questo agente");
        EXPECT_FALSE(f.Griglia->ReadOnly());
        // Typed in the "Articolo" cell, an item's code is found by the shared item search.
        Esegui("insert into AAA (ID_AAA, CODA, DES, PROVVIG, D) values (9002, 'A2', 'Secondo', 0, 0)");
        // The keys typed below go to the control with the focus, hence the grid is given it first.
        // The Delete key clears the cell, which still names the refused item, so that the search
        // starts from "A2" alone.
        f.Griglia->SetFocus();
        f.Griglia->UserCellClick(f.Griglia->Row(), 2);
        ASSERT_NE(f.Griglia->InplaceEditor(), nullptr) << "a click on the item cell opens its editor";
        f.PressKey(VK_DELETE);
        f.TypeText("A2");
        f.PressKey(VK_RETURN);
        EXPECT_EQ(righe.FieldByName("ID_AAA").AsInteger(), 9002);
        EXPECT_EQ(f.Griglia->CellText(f.Griglia->Row(), 0), "A2");
        EXPECT_EQ(f.Griglia->CellText(f.Griglia->Row(), 2), "Secondo");
        ASSERT_TRUE(f.Griglia->UserEditCell(f.Griglia->Row(), 3, "2"));
        f.btnSalva->Click();
        EXPECT_TRUE(f.Griglia->ReadOnly());
        // The refused row was corrected in place, not added beside a new one, so the list grows by
        // one only: n items from the first button plus item A2.
        EXPECT_EQ(f.Griglia->FooterText(2), std::to_string(n + 1));
    };
    // The click returns only after the step above has run in the commissions window, so the
    // queries after it see what was saved there. The typed "4,5" must be stored as 4.5, with the
    // decimal comma understood.
    a->NAV->Tabella->Click();
    EXPECT_EQ(Testo("select count(*) from AGENTI_PROVV where ID_AGE = 9001 and ID_AAA = 9001 and PROVV = 4.5"), "1");
    EXPECT_EQ(Testo("select count(*) from AGENTI_PROVV where ID_AGE = 9001 and ID_AAA = 9002 and PROVV = 2 "
                    "and ID_AGENTI_PROVV > 0"), "1");
    // The drawer: a network of a root and a node under it; deleting the root takes both.
    risposte->passo = [&](TForm& form) {
        // Builds a tree with two saves. The first has no node chosen and makes a root; then the
        // root is selected, a child is asked for, and the second save puts the new node under it.
        auto& f = dynamic_cast<zelvora::TFCassettoAgenti&>(form);
        ASSERT_GE(f.cbAgente->Items().Count(), 1);
        f.cbAgente->SetItemIndex(0);
        f.edProvv->SetText("10");
        f.SalvaClick();
        f.lbRete->SetItemIndex(0);
        f.NodoClick();
        f.FiglioClick();
        f.cbAgente->SetItemIndex(0);
        f.edProvv->SetText("5");
        f.SalvaClick();
        ASSERT_EQ(f.lbRete->Items().Count(), 2);
        // The level in the tree is shown by indenting the line, four blanks for a node directly
        // under a root. The text after the blanks is left out of the check.
        EXPECT_EQ(f.lbRete->Items()[1].substr(0, 4), "    ") << "the node stands under its parent";
        f.lbRete->SetItemIndex(0);
        f.NodoClick();
        f.CancellaClick();
        EXPECT_EQ(f.lbRete->Items().Count(), 0);
    };
    a->NAV->cassetto->Click();
    delete a;
}

// Leads a small file from the card's button to staged rows, corrects them in the grid, then tries
// the import without a backup window. What is verified at the end is the data ready to be imported
// and the fact that the customer table has not changed.
TEST_F(Schede, TheCustomerCardsFunnelOpensTheImportWhereTheStagedRowsAreCorrected) {
    // A spreadsheet program's CSV: Windows-1252, accented letters, a number it wrote its own way.
    const std::filesystem::path file = azienda.DataRoot() / "clienti.csv";
    // Written in binary mode so that the bytes reach the file exactly as given. The escapes are
    // single-byte accented letters, which would not be valid UTF-8, and "due" is a word placed in
    // a numeric column to be corrected later.
    std::ofstream(file, std::ios::binary) << "Rag;Localita;Numeric1\nPrimo;Forl\xEC;\nNuovo Cliente;Cant\xF9;due\n";
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(dialoghi);
    // The answers are used in order, one for each time the dialog is asked for: first a cancel,
    // then the file. The Asked list counts the requests, so the cancelled one is seen to have
    // taken place too.
    dialoghi->Answers = {std::nullopt, file.string()};
    const std::string prima = Testo("select count(*) from CCC");
    bool aperta = false;
    risposte->passo = [&](TForm& form) {
        auto& f = dynamic_cast<zelvora::TFImporta&>(form);
        aperta = true;
        EXPECT_EQ(f.Caption(), "Importa clienti");
        f.cxAttivaWizard->Click();  // the dialog cancelled: nothing staged
        EXPECT_EQ(f.Righe().RecordCount(), 0);
        f.cxAttivaWizard->Click();
        ASSERT_EQ(dialoghi->Asked.size(), 2u);
        EXPECT_EQ(dialoghi->Asked[1].Title, "Importa clienti");
        EXPECT_EQ(f.edFile->Text(), file.string());
        ASSERT_EQ(f.Griglia->RowCount(), 2);
        // The first row has the name of a customer already in the company, so it is given that
        // customer's key and marked "Sì" as existing. Clearing the key further on turns the row
        // into a new customer, with ID 0.
        EXPECT_EQ(f.Griglia->CellText(0, 0), "9001") << "the stored customer of the same name";
        EXPECT_EQ(f.Griglia->CellText(0, 1), "Sì");
        EXPECT_EQ(f.Griglia->CellText(0, 3), "Forlì") << "read as Windows-1252";
        EXPECT_EQ(f.Griglia->FooterText(2), "2");
        // The user corrects the rows: a number, the key of the duplicate, a row added.
        EXPECT_TRUE(f.Griglia->UserEditCell(1, 25, "1.500"));
        EXPECT_TRUE(f.Griglia->UserEditCell(0, 0, ""));
        f.btnNuovaRiga->Click();
        ASSERT_EQ(f.Griglia->RowCount(), 3);
        EXPECT_TRUE(f.Griglia->UserEditCell(2, 2, "Aggiunto a mano"));
        f.LkIva->SetItemIndex(0);
        // No backup window in this program: nothing is imported, and the user is told.
        zelvora::RimuoviFinestra("TFBackup");
        f.cxImportaArchivi->Click();
        EXPECT_NE(f.mmEsito->Text().find("Backup non eseguito"), std::string::npos) << f.mmEsito->Text();
        // What would have been imported is what the grid shows.
        const auto& r = f.Importazione().Righe();
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0].ID, 0);
        EXPECT_EQ(r[0].Campo("Localita"), "Forlì");
        EXPECT_EQ(r[1].Campo("Numeric1"), "1.500");
        // Lines are counted with the header as the first: the two rows of the file are 2 and 3,
        // and the one added by hand becomes 4.
        EXPECT_EQ(r[2].Numero, 4) << "after the file's rows";
        EXPECT_EQ(r[2].Campo("Rag"), "Aggiunto a mano");
    };
    auto* c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->NAV->Imbuto->Visible());
    c->NAV->Imbuto->Click();
    EXPECT_TRUE(aperta);
    EXPECT_EQ(Testo("select count(*) from CCC"), prima);
    // The file dialog port is shared by the whole program, so the scripted one is taken away
    // before the test ends. Otherwise a later test that opens a dialog would get this test's
    // answers.
    SetFileDialogPort(nullptr);
    delete c;
}

// Takes a customer from a shared price list to one of its own, fills it with the items and prices
// one row. Creating the list is allowed only after the card has gone into edit state, as the steps
// do here.
TEST_F(Schede, CustomerPriceListPageCreatesFillsAndPricesARow) {
    Esegui("alter sequence G_NOME_LISTINI restart with 10");
    Esegui("insert into AAA (ID_AAA, CODA, DES, ID_PADRE, ACQ, D) values (9101, 'A1', 'Articolo', 9101, 10, 0)");
    auto* f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->btnCancellaListino->Visible()) << "a shared list shows no rows";
    f->NAV->Edit->Click();
    f->CreaListinoClick();
    EXPECT_TRUE(f->btnTuttiArticoli->Visible());
    f->TuttiArticoliClick();
    ASSERT_GE(f->lbListino->Items().Count(), 1);
    // The item added by this test is looked for at the end of the list, and the check on the key
    // 9101 in the database makes sure that the price went to it and not to another row.
    f->lbListino->SetItemIndex(f->lbListino->Items().Count() - 1);
    f->RigaListinoClick();
    f->edPrezzo->SetText("20");
    f->PrezzoListinoUscita(f->edPrezzo);
    // The query comes before the card is saved: a row's price is written as soon as its box is
    // left. The card's save is what is checked next, with the list that now belongs to customer
    // 9002.
    EXPECT_EQ(Testo("select cast(LISTINO as integer) from LISTINI_AAA where ID_AAA = 9101"), "20");
    f->NAV->Salva->Click();
    EXPECT_EQ(Testo("select count(*) from NOME_LISTINI where CLIENTE = 9002"), "1");
    delete f;
}

// Two small windows in one test. The first splits a colour number into its components and stores
// it; the second creates a batch and hands its key to the caller's row.
TEST_F(Schede, MarkerColourShowsItsComponentsAndANewBatchGoesToTheCaller) {
    Esegui("insert into CAUSM_TIPO_M (ID_CAUSM_TIPO_M, TIPO, COLORE) values (901, 'Sogg. Cliente', 0)");
    auto* c = dynamic_cast<zelvora::TFColoriPrincipali*>(zelvora::CreaFinestraUnaVolta("TFColoriPrincipali"));
    ASSERT_NE(c, nullptr);
    c->lbTipi->SetItemIndex(c->lbTipi->Items().Count() - 1);
    c->TipoClick();
    // The lowest byte of the number is red, as in Windows colour values: 255 is FF for red and 00
    // for green and blue. The stored value is the plain number, checked just after.
    c->edColore->SetText("255");
    c->MostraClick();
    EXPECT_EQ(c->lblR->Caption(), "R FF");
    EXPECT_EQ(c->lblG->Caption(), "G 00");
    EXPECT_EQ(c->lblB->Caption(), "B 00");
    EXPECT_EQ(Testo("select COLORE from CAUSM_TIPO_M where ID_CAUSM_TIPO_M = 901"), "255");
    delete c;

    // Declared before the window that points to it, so it is destroyed after the window. The
    // window writes the new key into this row through tabella.
    zel::db::Dataset riga(zel::db::FieldDefs{{"ID_LOTTO", zel::db::FieldType::Integer}});
    riga.Append();
    std::unique_ptr<zelvora::TFNewLotto> l(CreateForm<zelvora::TFNewLotto>(nullptr, a.Record));
    l->tabella = &riga;
    l->ID_AAA = 0;
    // Each attempt starts with NuovoLotto, then the boxes, then the confirmation. The first one
    // leaves the batch empty and must not touch the caller's row, so the null key can still tell
    // it from the second.
    l->NuovoLotto();
    l->OkClick();
    EXPECT_TRUE(riga.FieldByName("ID_LOTTO").IsNull()) << "an empty batch is not saved";
    l->NuovoLotto();
    l->LOTTO->SetText("L-26");
    l->OkClick();
    EXPECT_GT(riga.FieldByName("ID_LOTTO").AsInteger(), 0);
}

// The account-card check belongs to the accounting windows; here a window of that
// interface records what the card asks of it.
class SchedaContabile : public TForm, public zelvora::IFinestraSchedaContabile {
public:
    using TForm::TForm;
    // Only remembers the account and the period it is given, so the test can compare them. A start
    // date of 0 stands for the whole fiscal year, as the check on dal says.
    void Imposta(const std::string& c, zel::TDateTime d, zel::TDateTime a) override {
        conto = c;
        dal = d;
        al = a;
    }
    // Counts the calls instead of setting a flag, so that a card asking twice for the same choice
    // would be noticed.
    void Apri() override { ++aperture; }
    std::string conto;
    zel::TDateTime dal, al;
    int aperture = 0;
};

// The grid export window belongs to the program's shared windows; here a window of
// that interface records the grid and name it is given.
class Esportazione : public TForm, public zelvora::IFinestraEsporta {
public:
    using TForm::TForm;
    // The pointer is kept without owning the grid, which belongs to the window that exports it.
    // The tests only compare it, and it must not be used after that window has gone.
    void SetGriglia(TDBGrid* g) override { griglia = g; }
    void SetAlbero(TTreeList*) override {}
    void SetTipo(const std::string& t) override { tipo = t; }
    void SetNome(const std::string& n) override { nome = n; }
    TDBGrid* griglia = nullptr;
    std::string tipo, nome;
};

// The utility boxes of the customer and supplier cards: "Scheda contabile" opens the
// account card of the sub-account over the fiscal year; "Contratti", offered only
// when the workstation keeps contracts, the subject's contracts, where a contract
// used by an entry cannot be deleted.
TEST_F(Schede, TheCardsUtilityOpensTheAccountCardAndTheContracts) {
    Esegui("insert into PN (ID_PN) values (9001)");
    Esegui("insert into FORN (ID_FOR, N, RAG, CCON, D) values (9003, 9003, 'Fornitore Uno', '7000009003', 0)");
    // The card asks the registry for this name, so the substitute is found without the card
    // knowing it. The owner passed in goes to the new form, and the name is removed at the end of
    // the test so that it does not remain for others.
    zelvora::RegistraFinestra("TFControlloSchedaContabile", [](TComponent* o) -> TForm* { return new SchedaContabile(o); });
    auto* c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->cbUtility->Items().Count(), 3) << "no contracts unless the workstation keeps them";
    delete c;
    // The setting goes to the workstation's INI file, and the card is made again because the list
    // of choices is filled when it is created. With contracts kept, the list goes from three
    // entries to four.
    zelvora::TVariabiliINI(azienda.DataRoot().string() + "/").SetContratti(true);
    c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_EQ(c->cbUtility->Items().Count(), 4);
    ASSERT_EQ(c->Chiave(), 9002);
    // A command's choice: open while the card is only shown, as its button is.
    ASSERT_EQ(c->frmStato(), zelvora::stBrowse);
    EXPECT_TRUE(c->cbUtility->Enabled());
    EXPECT_TRUE(c->PIVA->ReadOnly()) << "the fields stay closed";

    // On the customer card the account card is choice 2 and the contracts choice 3. The supplier
    // card has one entry less before them, so there the same two are 1 and 2, and 0 is the
    // payments window.
    c->cbUtility->UserSelect(2);
    c->UtilityClick();
    auto* sc = dynamic_cast<SchedaContabile*>(zelvora::IstanzaFinestra("TFControlloSchedaContabile"));
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->conto, "3000009002");
    EXPECT_EQ(sc->dal.Val, 0.0) << "the whole fiscal year";
    EXPECT_EQ(sc->aperture, 1);
    EXPECT_TRUE(sc->Visible());
    // Freed so that the supplier card, later on, opens a new one. Its count of openings and its
    // account would otherwise still be those of the customer.
    delete sc;

    c->cbUtility->UserSelect(3);
    c->UtilityClick();
    auto* f = dynamic_cast<zelvora::TFContratti*>(zelvora::IstanzaFinestra("TFContratti"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->lblSoggetto->Caption(), "Cliente");
    EXPECT_EQ(f->edSoggetto->Text(), "Secondo");
    f->CONTRATTO->SetText("Assistenza");
    f->DATA->SetText("01/02/2026");
    f->SalvaClick();
    ASSERT_EQ(f->lbContratti->Items().Count(), 1);
    EXPECT_EQ(Testo("select count(*) from CONTRATTI where ID_CLI = 9002"), "1");
    EXPECT_TRUE(moduli->DatiComuni().CONTRATTI.Locate("CONTRATTO", zel::db::Value(std::string("Assistenza"))))
        << "the shared list offers it at once";
    // The contract's key is not known to the test, so the highest is taken, which is the one just
    // saved. Once an entry refers to it, the deletion must be refused and the list must keep it.
    Esegui("update PN set ID_CONTRATTI = (select max(ID_CONTRATTI) from CONTRATTI) where ID_PN = 9001");
    f->lbContratti->SetItemIndex(0);
    f->ContrattoClick();
    f->CancellaClick();
    EXPECT_EQ(risposte->testi.back(), "Impossibile cancellare il contratto perchè assegnato a documenti");
    EXPECT_EQ(f->lbContratti->Items().Count(), 1);
    // The contracts window outlives the card that opened it. That is what lets the supplier card
    // find the same window below and turn it to its own subject.
    delete c;

    auto* fo = dynamic_cast<zelvora::TFFornitori*>(zelvora::CreaFinestraUnaVolta("TFFornitori"));
    ASSERT_NE(fo, nullptr);
    ASSERT_EQ(fo->Chiave(), 9003);
    ASSERT_EQ(fo->cbUtility->Items().Count(), 3);
    EXPECT_TRUE(fo->cbUtility->Enabled());
    bool pagamenti = false;
    risposte->passo = [&](TForm& form) {
        pagamenti = true;
        EXPECT_EQ(form.Caption(), "Pagamenti fornitore: Fornitore Uno");
    };
    fo->cbUtility->UserSelect(0);
    fo->UtilityClick();
    EXPECT_TRUE(pagamenti);
    fo->cbUtility->UserSelect(2);
    fo->UtilityClick();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFContratti"), f) << "the same window, now on the supplier";
    EXPECT_EQ(f->lblSoggetto->Caption(), "Fornitore");
    EXPECT_EQ(f->edSoggetto->Text(), "Fornitore Uno");
    EXPECT_EQ(f->lbContratti->Items().Count(), 0);
    f->Close();
    // Closing only asks for the window to be freed; it goes when the messages are processed.
    // Looking for it before this call could still find it.
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFContratti"), nullptr) << "freed when closed";
    fo->cbUtility->UserSelect(1);
    fo->UtilityClick();
    sc = dynamic_cast<SchedaContabile*>(zelvora::IstanzaFinestra("TFControlloSchedaContabile"));
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->conto, "7000009003");
    delete sc;
    delete fo;
    zelvora::RimuoviFinestra("TFControlloSchedaContabile");
}

// The first part takes a range of codes through insert, edit, a refused write and deletion,
// checking at each step whether the value is in the grid only or in the table too. The second
// copies a chosen picture into the image folder and links it to the customer.
TEST_F(Schede, CodeRangesFromTheCardAndThePhotoCopiedIntoTheImageFolder) {
    auto* c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(c, nullptr);
    c->CodiciClick();
    auto* r = dynamic_cast<zelvora::TFCodiciClienti*>(zelvora::IstanzaFinestra("TFCodiciClienti"));
    ASSERT_NE(r, nullptr);
    // Read-only until "Modifica" or "Nuovo"; "Salva" only while editing.
    EXPECT_TRUE(r->Griglia->ReadOnly());
    EXPECT_FALSE(r->btnSalva->Enabled());
    EXPECT_TRUE(r->btnEdit->Enabled());
    r->btnNuovo->Click();
    EXPECT_FALSE(r->Griglia->ReadOnly());
    EXPECT_TRUE(r->btnSalva->Enabled());
    EXPECT_FALSE(r->btnNuovo->Enabled());
    EXPECT_FALSE(r->btnEdit->Enabled());
    const int riga = r->Griglia->Row();
    ASSERT_GE(riga, 0);
    // The columns are the name, the fixed part, the first and the last number. The fifth is worked
    // out by the grid: from 1000 to 1999 there are 1999 - 1000 + 1 = 1000 codes, and with a start
    // of 0 it shows 0.
    for (auto [col, testo] : {std::pair{0, "Tessere"}, {1, "ab"}, {2, "1000"}, {3, "1999"}})
        ASSERT_TRUE(r->Griglia->UserEditCell(riga, col, testo)) << col;
    EXPECT_EQ(r->Griglia->CellText(riga, 4), "1000");
    ASSERT_TRUE(r->Griglia->UserEditCell(riga, 2, "0"));
    EXPECT_EQ(r->Griglia->CellText(riga, 4), "0");
    ASSERT_TRUE(r->Griglia->UserEditCell(riga, 2, "1000"));
    // Checked before the save button is pressed: the new row lives only in the grid until then.
    // The fixed part, typed in small letters, is stored in capitals, and the grid shows it that
    // way afterwards.
    EXPECT_EQ(Testo("select count(*) from CCC_CODC where CCC_CODC = 'Tessere'"), "0") << "written when posted";
    r->btnSalva->Click();
    EXPECT_TRUE(r->Griglia->ReadOnly());
    EXPECT_FALSE(r->btnSalva->Enabled());
    EXPECT_EQ(Testo("select PARTE_FISSA || '/' || DA_N || '/' || A_N from CCC_CODC where CCC_CODC = 'Tessere'"),
              "AB/1000/1999");
    EXPECT_EQ(r->Griglia->CellText(riga, 1), "AB");
    // "Modifica": the change is written over the same range.
    r->btnEdit->Click();
    ASSERT_TRUE(r->Griglia->UserEditCell(r->Griglia->Row(), 3, "2999"));
    r->btnSalva->Click();
    EXPECT_EQ(Testo("select count(*) || ':' || max(A_N) from CCC_CODC where CCC_CODC = 'Tessere'"), "1:2999");
    // The count of codes follows the new end of the range, 2999 - 1000 + 1 = 2000, while the query
    // before it makes sure that the row was updated and not added a second time.
    EXPECT_EQ(r->Griglia->CellText(r->Griglia->Row(), 4), "2000");
    // A write the database refuses is shown, and the list stays in edit with what was typed.
    Esegui("alter table CCC_CODC add constraint CK_CODC_PROVA check (DA_N >= 0)");
    r->btnEdit->Click();
    ASSERT_TRUE(r->Griglia->UserEditCell(r->Griglia->Row(), 2, "-5"));
    // The number of messages is taken before the save, so that exactly one new one can be
    // required. Comparing only the last text would not notice an error reported twice.
    const std::size_t prima = risposte->testi.size();
    r->btnSalva->Click();
    ASSERT_EQ(risposte->testi.size(), prima + 1);
    EXPECT_EQ(risposte->testi.back().rfind("Errore nel salvataggio\n", 0), 0u) << risposte->testi.back();
    EXPECT_TRUE(r->btnSalva->Enabled());
    EXPECT_FALSE(r->Griglia->ReadOnly());
    EXPECT_EQ(r->Griglia->CellText(r->Griglia->Row(), 2), "-5");
    EXPECT_EQ(Testo("select DA_N from CCC_CODC where CCC_CODC = 'Tessere'"), "1000");
    // Puts back an allowed value and saves, which shows that the list can recover from the refusal
    // without being reopened. It also leaves the range in a state that can be read back below.
    ASSERT_TRUE(r->Griglia->UserEditCell(r->Griglia->Row(), 2, "1000"));
    r->btnSalva->Click();
    EXPECT_TRUE(r->Griglia->ReadOnly());
    // Reopened, the list reads it back; "Cancella" deletes it at once.
    delete r;
    c->CodiciClick();
    r = dynamic_cast<zelvora::TFCodiciClienti*>(zelvora::IstanzaFinestra("TFCodiciClienti"));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->DsIntervalli->DataSet()->RecordCount(), 1);
    EXPECT_EQ(r->Griglia->CellText(0, 0), "Tessere");
    r->btnCancella->Click();
    EXPECT_EQ(Testo("select count(*) from CCC_CODC"), "0");
    EXPECT_EQ(r->DsIntervalli->DataSet()->RecordCount(), 0);
    delete r;

    // The photo: a picture copied as C1 + the key + its extension.
    const std::filesystem::path img = azienda.DataRoot() / "Immagini";
    const std::filesystem::path jpg = azienda.DataRoot() / "foto.jpg";
    // The length 11 is given because the literal contains zero bytes, and a plain conversion to a
    // string would stop at the first one. The file only has to be recognised as a picture by its
    // opening bytes; it holds no real image.
    std::ofstream(jpg, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) << std::string(32, '\0');
    // The folder is part of the settings a card receives when it is created, so it is set first
    // and the card is made again. The test does not create the folder, yet the copied file must be
    // found in it.
    a.Record.BmpDir = img.string() + "/";
    delete c;
    c = CreateForm<zelvora::TFClienti>(nullptr, a.Record);
    c->NAV->Edit->Click();
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(dialoghi);
    // One answer for each of the three clicks below: a file that is not a picture, the good one,
    // and a cancel. The first is refused with a message, and the last must leave the photo chosen
    // by the second.
    dialoghi->Answers = {(azienda.DataRoot() / "foto.txt").string(), jpg.string(), std::nullopt};
    c->ApriFotoClick();
    EXPECT_NE(risposte->testi.back().find("non è un'immagine"), std::string::npos);
    c->ApriFotoClick();
    // The name is C1, the key on six digits and the extension of the source: 9002 gives
    // C1009002.jpg. Since it comes from the key, a new photo of the same customer and type takes
    // the place of the old one.
    EXPECT_EQ(c->edFotoFile->Text(), "C1009002.jpg");
    c->ApriFotoClick();  // cancelled: the photo stays
    EXPECT_EQ(dialoghi->Asked.size(), 3u);
    SetFileDialogPort(nullptr);
    c->NAV->Salva->Click();
    EXPECT_EQ(Testo("select FOTO from CCC where ID_CLI = 9002"), "C1009002.jpg");
    EXPECT_TRUE(std::filesystem::exists(img / "C1009002.jpg"));
    delete c;
}

// A JPEG's size and its first pixel (0xRRGGBB), through libjpeg.
std::tuple<int, int, std::uint32_t> LeggiJpeg(const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    // The whole file is kept in memory, because the decoder reads from this buffer without copying
    // it. The buffer must live until the decoder is destroyed.
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    jpeg_decompress_struct d{};
    jpeg_error_mgr e{};
    // The standard error handler ends the process on a fatal error, so the function expects a file
    // that is a complete JPEG. The handler must be set before the decoder is created.
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, b.data(), static_cast<unsigned long>(b.size()));
    jpeg_read_header(&d, TRUE);
    // The output format has to be chosen after the header is read, which sets the defaults, and
    // before decompression starts. Asking for RGB gives three bytes for each pixel, the size the
    // row buffer is made for.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    std::vector<unsigned char> riga(static_cast<std::size_t>(d.output_width) * 3);
    JSAMPROW r = riga.data();
    jpeg_read_scanlines(&d, &r, 1);
    // The size is copied out before the decoder is destroyed. The pixel is packed with red
    // highest, so a pure red reads 0xFF0000.
    const auto out = std::make_tuple(static_cast<int>(d.output_width), static_cast<int>(d.output_height),
                                     (std::uint32_t{riga[0]} << 16) | (std::uint32_t{riga[1]} << 8) | riga[2]);
    // Only one line has been read, and the normal end of decompression requires all of them.
    // Aborting drops the rest, and destroying then frees the decoder.
    jpeg_abort_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// The photo page's "Copia" puts the photo on the clipboard and "Incolla" saves the
// clipboard's picture as C1 + key + ".jpg" (converted to JPEG); both only while
// editing; an empty clipboard says so and leaves the photo.
TEST_F(Schede, ThePhotoIsCopiedToAndPastedFromTheClipboard) {
    // Goes back to the default clipboard, so that nothing left by another test is found. The first
    // check, that copying while browsing puts nothing there, depends on an empty start.
    SetClipboardPort(nullptr);
    const std::filesystem::path img = azienda.DataRoot() / "Immagini";
    std::filesystem::create_directories(img);
    // An old photo of 5 by 5 opaque blue pixels, the colours being written as alpha, red, green,
    // blue. It differs in size and colour from the picture pasted later, so a file not replaced
    // would be recognised.
    const auto vecchia = zelvora::CodificaJpeg(TBitmap(5, 5, 0xFF0000FFu), 90);
    std::ofstream(img / "C1009002.jpg", std::ios::binary).write(reinterpret_cast<const char*>(vecchia.data()),
                                                                static_cast<std::streamsize>(vecchia.size()));
    Esegui("update CCC set FOTO = 'C1009002.jpg' where ID_CLI = 9002");
    a.Record.BmpDir = img.string() + "/";
    std::unique_ptr<zelvora::TFClienti> c(CreateForm<zelvora::TFClienti>(nullptr, a.Record));
    ASSERT_EQ(c->Chiave(), 9002);
    ASSERT_FALSE(c->imgFoto->Picture().Empty());
    c->CopiaFotoClick();
    EXPECT_TRUE(Clipboard().AsPicture().Empty()) << "nothing while browsing";
    c->NAV->Edit->Click();
    c->CopiaFotoClick();
    // The encoded bytes are compared, not the pixels: the clipboard must get the photo as stored.
    // Encoding it again would lose quality and give other bytes.
    EXPECT_EQ(Clipboard().AsPicture().Encoded(), vecchia);

    Clipboard().SetAsPicture([] {
        TPicture p;
        p.Assign(TBitmap(4, 3, 0xFFFF0000u));
        return p;
    }());
    c->IncollaFotoClick();
    c->NAV->Salva->Click();
    EXPECT_EQ(Testo("select FOTO from CCC where ID_CLI = 9002"), "C1009002.jpg");
    // The file is decoded again to see its real content, as its name does not change with the new
    // photo. A size of 4 by 3 is the pasted picture, 5 by 5 would be the old one.
    const auto [w, h, px] = LeggiJpeg(img / "C1009002.jpg");
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // JPEG does not keep colours exactly, so the test accepts a red of at least F0 and a green of
    // at most 10, in hexadecimal. An exact comparison with FF0000 could fail on a correct file.
    EXPECT_GE(px >> 16, 0xF0u) << std::hex << px;
    EXPECT_LE(px & 0xFFFFu, 0x1010u) << std::hex << px;

    SetClipboardPort(nullptr);
    c->NAV->Edit->Click();
    c->IncollaFotoClick();
    EXPECT_EQ(risposte->testi.back(), "Gli appunti non contengono un'immagine");
    c->NAV->Salva->Click();
    EXPECT_EQ(Testo("select FOTO from CCC where ID_CLI = 9002"), "C1009002.jpg");
}

// The window changes the entry it is given only when confirmed. The step acts as the user inside
// Imposta, whose result tells whether the split was accepted.
TEST_F(Schede, NonDeductibleVatWindowSplitsOverTheTickedCostsOnOk) {
    using zel::Currency;
    // A purchase entry, each line with its amount, then its debit and credit side. Only the three
    // cost lines are offered for the split; the supplier and the VAT line are left out, hence the
    // three entries expected in the list.
    std::vector<zelvora::TRigaIndetraibile> e{
        {"Fornitore", "7000000001", Currency::Parse("332"), {}, Currency::Parse("332"), 'A', ""},
        {"Costo uno", "900001", Currency::Parse("100"), Currency::Parse("100"), {}, 'D', ""},
        {"Iva acquisti", "200001", Currency::Parse("32"), Currency::Parse("32"), {}, 'D', ""},
        {"Costo due", "900002", Currency::Parse("200"), Currency::Parse("200"), {}, 'D', ""},
        {"Costo tre", "900003", Currency::Parse("50"), Currency::Parse("50"), {}, 'D', ""}};
    std::unique_ptr<zelvora::TFIvaIndetraibile> f(CreateForm<zelvora::TFIvaIndetraibile>(nullptr));
    risposte->passo = [&](TForm&) {
        ASSERT_EQ(f->lbCosti->Items().Count(), 3);
        f->lbCosti->SetItemIndex(2);
        f->IncludiClick();  // "Costo tre" left out
        f->AvantiClick();
        ASSERT_EQ(f->lbProposta->Items().Count(), 3);
        f->OkClick();
    };
    ASSERT_TRUE(f->Imposta(e, Currency::Parse("10")));
    ASSERT_EQ(e.size(), 8u);
    // Three lines are added after the original five. The first credits the 10 of VAT; the other
    // two charge it to the costs left ticked, 100 and 200: a third is 3.33, and the second takes
    // the remaining 6.67, so that the sum is still 10.
    EXPECT_EQ(e[5].AVERE, Currency::Parse("10"));
    EXPECT_EQ(e[6].DARE, Currency::Parse("3.33"));
    EXPECT_EQ(e[7].DARE, Currency::Parse("6.67"));
    // "Annulla" leaves the entry as it was.
    risposte->passo = [&](TForm&) { f->AnnullaClick(); };
    // The same entry is passed again, already with its eight lines. A cancel must return false and
    // leave that number as it is.
    EXPECT_FALSE(f->Imposta(e, Currency::Parse("10")));
    EXPECT_EQ(e.size(), 8u);
}

// Saves one line with the kind and the code of the withholding, then selects it again to read it
// back. The account is given by the program's own constant, and the description shown beside it
// proves that it was found.
TEST_F(Schede, CreditsAndDebitsKeepTheWithholdingKindAndCode) {
    auto* f = dynamic_cast<zelvora::TFAccreditiAddebiti*>(zelvora::CreaFinestraUnaVolta("TFAccreditiAddebiti"));
    ASSERT_NE(f, nullptr);
    // The number of lines already there is also the position of the new one, which goes at the
    // end. It serves both for the count and for selecting the line afterwards.
    const int prima = f->lbRighe->Items().Count();
    f->NuovoClick();
    f->DES->SetText("Ritenuta 20%");
    f->PER->SetText("-20");
    f->CCO->SetText(zelvora::kContoRitenuteDaVersare);
    f->PR->SetText("A");
    f->TIPO_RITENUTA->SetText("RT01");
    f->COD_TC->SetText("TC22");
    f->SalvaClick();
    ASSERT_EQ(f->lbRighe->Items().Count(), prima + 1);
    f->lbRighe->SetItemIndex(prima);
    f->RigaClick();
    EXPECT_EQ(f->lblSottoconto->Caption(), "260100 Erario c/ritenute da versare");
    EXPECT_EQ(Testo("select TIPO_RITENUTA || COD_TC from AD where DES = 'Ritenuta 20%'"), "RT01TC22");
    delete f;
}

// Three paid instalments: two of customers, one with a document of the year before, and one of a
// supplier. Their kind is in CF, 0 for customers and 1 for suppliers, and the window lists one
// kind at a time.
TEST_F(Schede, RegisterExcludesOnlyLastYearsDocumentsAndFollowsTheKind) {
    Esegui("insert into SCADFA (ID_SCADFA, CF, PAGATO, ID_CHI, IMPOR, NDOC, DATDOC, SCAD) values "
           "(9001, 0, 1, 9001, 100, '1', '2025-12-10', '2026-01-10')");
    Esegui("insert into SCADFA (ID_SCADFA, CF, PAGATO, ID_CHI, IMPOR, NDOC, DATDOC, SCAD) values "
           "(9002, 0, 1, 9002, 200, '2', '2026-02-10', '2026-03-10')");
    Esegui("insert into SCADFA (ID_SCADFA, CF, PAGATO, ID_CHI, IMPOR, NDOC, DATDOC, SCAD) values "
           "(9003, 1, 1, 0, 300, '3', '2026-02-10', '2026-03-10')");
    auto* f = dynamic_cast<zelvora::TFRegistroIncassiPagamenti*>(
        zelvora::CreaFinestraUnaVolta("TFContabilitaSemplificataRegistroIncassiPagamenti"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->lbRate->Items().Count(), 2);
    // The document's date decides, not the due date. With the year starting on 1 January 2026, the
    // first instalment is excluded for its document of 10 December 2025, although it fell due in
    // January 2026.
    f->InizioEsercizio = zel::EncodeDate(2026, 1, 1);
    f->AnniPrecedentiClick();
    EXPECT_EQ(Testo("select list(ID_SCADFA) from SCADFA where ESCLUDI_SEMP = 1"), "9001");
    // Changing the kind fills the list again with the supplier's instalment. Excluding everything
    // then applies to what is listed, so only the row 9003 is looked at.
    f->rgIncassiPagamenti->SetItemIndex(1);
    f->TipoCambiato();
    EXPECT_EQ(f->lblSoggetto->Caption(), "Fornitore - Data pagamento");
    ASSERT_EQ(f->lbRate->Items().Count(), 1);
    f->EscludiTuttoClick();
    EXPECT_EQ(Testo("select ESCLUDI_SEMP from SCADFA where ID_SCADFA = 9003"), "1");
    delete f;
}

// Prepares an unpaid instalment and one sales row for customer 9002, then opens the two windows
// that show them. Each window has its own step, set just before the click that opens it.
TEST_F(Schede, CustomerUtilityShowsDueDatesAndAddsBoughtItemsToItsList) {
    Esegui("insert into SCADFA (ID_SCADFA, CF, ID_CHI, PAGATO, IMPOR, SCAD) values (9001, 0, 9002, 0, 20, '2026-02-10')");
    Esegui("insert into AAA (ID_AAA, CODA, DES, D) values (9101, 'A1', 'Vite', 0)");
    Esegui("insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI) values (9201, 3, 9002)");
    Esegui("insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, IMPONIBILE) values (9301, 9201, 9101, 5)");
    auto* c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(c, nullptr);
    risposte->passo = [&](TForm& form) {
        auto& f = dynamic_cast<zelvora::TFPagamentiCliente&>(form);
        EXPECT_EQ(f.Caption(), "Pagamenti Cliente: Secondo");
        EXPECT_EQ(f.lbScadenze->Items().Count(), 1);
    };
    c->cbUtility->SetItemIndex(1);
    c->UtilityClick();
    risposte->passo = [&](TForm& form) {
        auto& f = dynamic_cast<zelvora::TFClientiArticoli&>(form);
        ASSERT_EQ(f.lbArticoli->Items().Count(), 1);
        f.TuttiClick();
        // The customer has no price list of its own yet, so adding the items also has to bring one
        // into being. The query joins the rows to the list by its owner, to be sure that they did
        // not go to a shared list.
        f.AggiungiArticoliClick();
    };
    c->ArticoliAcquistatiClick();
    EXPECT_EQ(Testo("select count(*) from LISTINI_AAA L join NOME_LISTINI N on N.ID_LISTINO = L.ID_LISTINO "
                    "where N.CLIENTE = 9002 and L.ID_AAA = 9101"),
              "1");
    delete c;
}

// Runs the same check on five registries through their common base class. Each record has a key of
// its own, so a name built from the wrong table or the wrong record would not match.
TEST_F(Schede, ThePictureButtonOpensTheViewerOnTheShownRecord) {
    Esegui("insert into FORN (ID_FOR, N, RAG, URAG, CCON, D) values (9101, 9101, 'Fornitore', 'FORNITORE', '7000009101', 0)");
    Esegui("insert into BAN (ID_BAN, N, AGE, D) values (9102, 9102, 'Banca', 0)");
    Esegui("insert into SPED (ID_SPE, N, RAG, D) values (9103, 9103, 'Vettore', 0)");
    Esegui("insert into AGENTI (ID_AGE, N, RAG, D) values (9104, 9104, 'Agente', 0)");
    // The file name is a prefix for the registry and the key on six digits: customer 9002 gives
    // CCC009002.Jpg. The extension is written with a capital J, which matters where file names are
    // case-sensitive.
    const struct {
        const char* finestra;
        const char* file;
    } casi[] = {{"TFClienti", "CCC009002.Jpg"}, {"TFFornitori", "FOR009101.Jpg"}, {"TFBanche", "BAN009102.Jpg"},
                {"TFSpedizioni", "SPE009103.Jpg"}, {"TFAgenti", "AGE009104.Jpg"}};
    for (const auto& c : casi) {
        auto* f = dynamic_cast<zelvora::TSchedaBase*>(zelvora::CreaFinestraUnaVolta(c.finestra));
        ASSERT_NE(f, nullptr) << c.finestra;
        ASSERT_TRUE(f->NAV->Immagine->Visible()) << c.finestra;
        f->NAV->Immagine->Click();
        auto* v = dynamic_cast<zelvora::TFImmagini*>(zelvora::IstanzaFinestra("TFImmagini"));
        ASSERT_NE(v, nullptr) << c.finestra;
        // The name may come with the picture folder in front or alone, so both forms are accepted.
        // The slash is part of the comparison, so that a longer name ending in the same way is not
        // taken for it.
        EXPECT_TRUE(v->NomeImmagine().ends_with(std::string("/") + c.file) || v->NomeImmagine() == c.file)
            << v->NomeImmagine();
        EXPECT_EQ(v->Caption(), v->NomeImmagine());
        EXPECT_TRUE(v->Visible());
        // The card goes first and the viewer is still there to be freed, as it does not belong to
        // the card. Without freeing it, the next card could find this viewer instead of opening
        // its own.
        delete f;
        delete v;
    }
}

// Follows one file through three viewers: created from a chosen bitmap, deleted, replaced at
// close, then spoilt on disk. The state of the save and delete buttons is checked at each change,
// as it tells what the viewer believes about the file.
TEST_F(Schede, ThePictureViewerReplacesSavesAndDeletesThePictureFile) {
    const std::filesystem::path cartella = azienda.DataRoot() / "Img";
    const std::string file = (cartella / "CCC009002.Jpg").string();
    const std::filesystem::path bmp = azienda.DataRoot() / "scelta.bmp";
    zel::ui::TBitmap(3, 2, 0xFF3366CCu).SaveToFile(bmp.string());
    auto apri = [&] {
        auto* v = dynamic_cast<zelvora::TFImmagini*>(zelvora::CreaFinestraNuova("TFImmagini"));
        // An EXPECT is used because an ASSERT cannot appear in a function that returns a value.
        // The file name is set after creation, and that call loads the picture if there is one.
        EXPECT_NE(v, nullptr);
        v->SetNomeImmagine(file);
        return v;
    };
    // No file yet: nothing to show, save or delete.
    zelvora::TFImmagini* v = apri();
    EXPECT_EQ(v->Caption(), file);
    EXPECT_TRUE(v->Pic->Picture().Empty());
    EXPECT_FALSE(v->bSalva->Enabled());
    EXPECT_FALSE(v->bCancella->Enabled());
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(dialoghi);
    // The same bitmap is given twice, once for each press of the open button: in the first viewer
    // and, after the deletion, in the second.
    dialoghi->Answers = {bmp.string(), bmp.string()};
    v->bApri->Click();
    EXPECT_TRUE(v->bSalva->Enabled());
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing written before the save";
    v->bSalva->Click();
    std::ifstream letto(file, std::ios::binary);
    std::string inizio(3, '\0');
    // Only the first three bytes are read, enough to tell a JPEG. The source was a bitmap, so the
    // viewer must have converted it and not just copied it under a .Jpg name.
    letto.read(inizio.data(), 3);
    EXPECT_EQ(inizio, std::string("\xFF\xD8\xFF", 3)) << "saved as JPEG";
    EXPECT_FALSE(v->bSalva->Enabled());
    EXPECT_TRUE(v->bCancella->Enabled());
    delete v;
    // Another viewer shows the saved file; a picture chosen and not saved is offered at close.
    v = apri();
    EXPECT_EQ(v->Pic->Picture().Format(), zel::ui::TPictureFormat::Jpeg);
    EXPECT_TRUE(v->bCancella->Enabled());
    v->bCancella->Click();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(v->Pic->Picture().Empty());
    EXPECT_FALSE(v->bCancella->Enabled());
    v->bApri->Click();
    // Clears the earlier messages, so that the comparison below can require the question at close
    // to be the only one. The scripted answer accepts it, and the file exists again after having
    // been deleted.
    risposte->testi.clear();
    v->Close();
    app.ProcessPosted();
    SetFileDialogPort(nullptr);
    EXPECT_EQ(risposte->testi, std::vector<std::string>{"Salvare l'immagine caricata?"});
    EXPECT_TRUE(std::filesystem::exists(file));
    // A file that is no picture is said, and can still be deleted.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "non è un'immagine";
    v = apri();
    EXPECT_EQ(risposte->testi.back(), "Il file contenente l'immagine è rovinato !");
    EXPECT_TRUE(v->bCancella->Enabled());
    delete v;
}

// The card's own table window, shown beside it.
zelvora::TFGrigliaAnagrafica* TabellaDi(TForm& scheda) {
    // The table is looked for among the components the card owns, so each card finds its own even
    // when several are open. It returns null until the button has been pressed for the first time.
    for (int i = 0; i < scheda.ComponentCount(); ++i)
        if (auto* t = dynamic_cast<zelvora::TFGrigliaAnagrafica*>(scheda.Components(i))) return t;
    return nullptr;
}

// Uses the table to move the card from one customer to another, then checks that one export dialog
// serves the tables of two cards. It ends with the navigator's search, the other way to choose a
// record.
TEST_F(Schede, TheTableButtonFindsACustomerAndTheCardShowsIt) {
    auto* c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->RAG->Text(), "Secondo");
    c->NAV->Tabella->Click();
    zelvora::TFGrigliaAnagrafica* f = TabellaDi(*c);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_FALSE(f->Modal()) << "beside the card, so that its export can be used";
    EXPECT_EQ(f->Caption(), "Tabella clienti");
    // The filter ignores upper and lower case: "prim" finds "Primo". In the grid the first column
    // is the "<<<" that sends the row to the card, and the name is in the third.
    f->edFiltro->SetText("prim");
    f->FiltroCambiato();
    ASSERT_EQ(f->gRighe->RowCount(), 1);
    EXPECT_EQ(f->gRighe->CellText(0, 0), "<<<");
    EXPECT_EQ(f->gRighe->Columns(2).TitleCaption(), "Cliente");
    EXPECT_EQ(f->gRighe->CellText(0, 2), "Primo");
    // Ticked, the table stays after "<<<"; unticked it goes and comes back on the next click.
    f->gRighe->UserCellClick(0, 0);
    EXPECT_EQ(c->RAG->Text(), "Primo");
    EXPECT_TRUE(f->Visible());
    f->edFiltro->SetText("sec");
    f->FiltroCambiato();
    ASSERT_EQ(f->gRighe->RowCount(), 1);
    f->cxCk->SetChecked(false);
    f->gRighe->UserCellClick(0, 0);
    EXPECT_EQ(c->RAG->Text(), "Secondo");
    EXPECT_FALSE(f->Visible());
    c->NAV->Tabella->Click();
    // The same object must come back: with the box unticked the table is hidden, not destroyed.
    // What the user had set in it is therefore still there on the next click.
    EXPECT_EQ(TabellaDi(*c), f);
    EXPECT_TRUE(f->Visible());
    // "Esporta" hands the table's grid to the grid export under the table's name.
    zelvora::RegistraFinestra("TFEsportaGriglia", [](TComponent* o) -> TForm* { return new Esportazione(o); });
    f->BtnEsporta->Click();
    auto* e = dynamic_cast<Esportazione*>(zelvora::IstanzaFinestra("TFEsportaGriglia"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->griglia, f->gRighe);
    EXPECT_EQ(e->tipo + "/" + e->nome, "G/Tabella clienti");
    // The supplier card's table the same, under its own name and titles.
    Esegui("insert into FORN (ID_FOR, N, RAG, CCON, D) values (9003, 9003, 'Fornitore Uno', '7000009003', 0)");
    auto* fo = dynamic_cast<zelvora::TFFornitori*>(zelvora::CreaFinestraUnaVolta("TFFornitori"));
    ASSERT_NE(fo, nullptr);
    fo->NAV->Tabella->Click();
    zelvora::TFGrigliaAnagrafica* tf = TabellaDi(*fo);
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(tf->Caption(), "Tabella fornitori");
    EXPECT_EQ(tf->gRighe->Columns(2).TitleCaption(), "Fornitore");
    tf->BtnEsporta->Click();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFEsportaGriglia"), e) << "one dialog, handed the new grid";
    EXPECT_EQ(e->griglia, tf->gRighe);
    EXPECT_EQ(e->nome, "Tabella fornitori");
    // The dialog still points to the supplier's grid, so it is freed before the card that owns
    // that grid. The name leaves the registry at the same time, to keep the substitute out of
    // other tests.
    zelvora::RimuoviFinestra("TFEsportaGriglia");
    delete e;
    delete fo;
    // The navigator's search: the chosen customer is shown.
    c->NAV->cerca->Click();
    // The search window may belong to the card or to the application, so both lists of components
    // are looked through, the card's first. The loops stop as soon as one is found.
    zelvora::TFRicerca* r = nullptr;
    for (int i = 0; i < c->ComponentCount() && !r; ++i) r = dynamic_cast<zelvora::TFRicerca*>(c->Components(i));
    for (int i = 0; i < Application().ComponentCount() && !r; ++i)
        r = dynamic_cast<zelvora::TFRicerca*>(Application().Components(i));
    ASSERT_NE(r, nullptr);
    // The order of the rows is not assumed: each is chosen and confirmed in turn until the card
    // shows "Secondo". The window is used again after each confirmation, so it must remain alive.
    for (int row = 1; row < r->Griglia->RowCount(); ++row) {
        r->Griglia->SetRow(row);
        r->Ok->Click();
        if (c->RAG->Text() == "Secondo") break;
    }
    EXPECT_EQ(c->RAG->Text(), "Secondo");
    delete c;
}

// The grid's column bound to a field.
TColumn* ColonnaDi(TDBGrid& g, const std::string& campo) {
    // Columns are found by field because the saved layout can change their order. The caller has
    // to deal with a null when the grid has no such field; the index function below gives -1 in
    // the same case.
    for (int i = 0; i < g.ColumnCount(); ++i)
        if (g.Columns(i).FieldName == campo) return &g.Columns(i);
    return nullptr;
}
int IndiceDi(TDBGrid& g, const std::string& campo) {
    for (int i = 0; i < g.ColumnCount(); ++i)
        if (g.Columns(i).FieldName == campo) return i;
    return -1;
}

// Checks the content of the tables first, then sorting and filters, then what is remembered
// between openings. The supplier's table comes last, to show that its tick and layout are kept
// apart from those of the customers.
TEST_F(Schede, TheTablesShowTheirNamedColumnsAndKeepTheTickAndTheLayoutAcrossOpenings) {
    // Two numbers for the same customer, and only the second is marked as preferred. It was
    // inserted after the other, so taking simply the first one found would give the wrong number.
    Esegui("insert into TELEFONI (ID_TEL, ID_CHI, CHI, TIPO, NUM, PRE) values (99001, 9001, 'C', 'Tel1', '011 1', 0)");
    Esegui("insert into TELEFONI (ID_TEL, ID_CHI, CHI, TIPO, NUM, PRE) values (99002, 9001, 'C', 'Cell', '333 2', 1)");
    Esegui("update CCC set ID_PAG = (select min(ID_PAG) from PAGAMEN), CAP = '10034' where ID_CLI = 9001");
    const std::string pagamento = Testo("select PAGAME from PAGAMEN where ID_PAG = (select min(ID_PAG) from PAGAMEN)");
    ASSERT_FALSE(pagamento.empty());
    const std::filesystem::path ini = azienda.DataRoot() / "Zelvora.ini";
    const std::filesystem::path griglie = azienda.DataRoot() / "Griglie.ini";

    auto* c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(c, nullptr);
    c->NAV->Tabella->Click();
    zelvora::TFGrigliaAnagrafica* f = TabellaDi(*c);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->cxCk->Checked()) << "kept open by default";
    TDBGrid& g = *f->gRighe;
    for (const auto& [campo, titolo] : std::vector<std::pair<std::string, std::string>>{
             {"CAP", "CAP"}, {"PAGAMENTO", "Pagamento"}, {"LISTINO2", "Listino alternativo"},
             {"PROTES", "N° prot es. iva"}, {"MEMORAN", "Note"}, {"TEL", "Telefono"}, {"EMAIL", "E-Mail"}}) {
        TColumn* col = ColonnaDi(g, campo);
        ASSERT_NE(col, nullptr) << campo;
        EXPECT_EQ(col->TitleCaption(), titolo);
        EXPECT_TRUE(col->ReadOnly) << campo;
    }
    f->edFiltro->SetText("primo");
    f->FiltroCambiato();
    ASSERT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.CellText(0, IndiceDi(g, "TEL")), "333 2") << "the preferred phone";
    EXPECT_EQ(g.CellText(0, IndiceDi(g, "PAGAMENTO")), pagamento);
    EXPECT_EQ(g.CellText(0, IndiceDi(g, "CAP")), "10034");
    // Sorting and column filters only once all the data is loaded; unticking drops the filters.
    EXPECT_FALSE(g.ColumnSorting());
    // The filter is refused while the box for loading all data is off, and the call reports it. A
    // filter on part of the rows would otherwise hide customers without the user knowing.
    EXPECT_FALSE(g.UserSetColumnFilter(IndiceDi(g, "CAP"), "10034"));
    f->cxCD->SetChecked(true);
    f->CDClick();
    EXPECT_TRUE(g.ColumnSorting());
    // Empties the search text so that all the customers are counted. That number is the reference
    // for the check after the box is unticked, when the column filter has to be gone.
    f->edFiltro->SetText("");
    f->FiltroCambiato();
    const int tutte = g.RowCount();
    ASSERT_GT(tutte, 1);
    // The star stands for any beginning, so "*0034" matches the postal code 10034. Only the
    // customer updated at the start has it, which brings the grid down to one row.
    ASSERT_TRUE(g.UserSetColumnFilter(IndiceDi(g, "CAP"), "*0034"));
    ASSERT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.CellText(0, IndiceDi(g, "TEL")), "333 2");
    f->cxCD->SetChecked(false);
    f->CDClick();
    EXPECT_EQ(g.RowCount(), tutte);
    f->cxCD->SetChecked(true);
    f->CDClick();
    // The tick and the layout are stored at closing and come back in a new card's table.
    f->cxCk->SetChecked(false);
    // Two changes the user could make, a width unlike the default and a hidden column. They are
    // made on different columns, so each is checked by itself when the layout is read back.
    ColonnaDi(g, "CLIENTE")->Width = 321;
    ColonnaDi(g, "EMAIL")->Visible = false;
    f->Close();
    // The default of -1 tells a missing key from a stored 0. Closing the window must have written
    // the tick as 0, without waiting for the card to be freed.
    EXPECT_EQ(zel::ini::TIniFile(ini.string()).ReadInteger("FGrigliaClienti", "griClienti", -1), 0);
    delete c;
    c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(c, nullptr);
    c->NAV->Tabella->Click();
    f = TabellaDi(*c);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->cxCk->Checked());
    EXPECT_EQ(ColonnaDi(*f->gRighe, "CLIENTE")->Width, 321);
    EXPECT_FALSE(ColonnaDi(*f->gRighe, "EMAIL")->Visible);
    EXPECT_TRUE(std::filesystem::exists(griglie));
    // Closed with its card while shown, the table keeps its tick too.
    f->cxCk->SetChecked(true);
    // Here the table is not closed first: it is destroyed along with the card. The value 1 in the
    // file, where there was a 0, proves that this way out stores the tick too.
    delete c;
    EXPECT_EQ(zel::ini::TIniFile(ini.string()).ReadInteger("FGrigliaClienti", "griClienti", -1), 1);

    // The supplier table: bank and payment names, its own key and layout.
    Esegui("insert into BAN (ID_BAN, N, AGE) values (99001, 99001, 'Banca Tabella')");
    Esegui("insert into FORN (ID_FOR, N, RAG, CCON, ID_BAN, ID_PAG, CHAR2, D) values "
           "(9003, 9003, 'Fornitore Uno', '7000009003', 99001, (select min(ID_PAG) from PAGAMEN), 'ch2', 0)");
    auto* fo = dynamic_cast<zelvora::TFFornitori*>(zelvora::CreaFinestraUnaVolta("TFFornitori"));
    ASSERT_NE(fo, nullptr);
    fo->NAV->Tabella->Click();
    zelvora::TFGrigliaAnagrafica* tf = TabellaDi(*fo);
    ASSERT_NE(tf, nullptr);
    // The customers' tick was changed during this test, while the suppliers' has never been stored
    // and so starts ticked. In the same way the width of 200 is the column's own, not the 321
    // given to the customers' one.
    EXPECT_TRUE(tf->cxCk->Checked()) << "its own key, not the customers'";
    tf->edFiltro->SetText("fornitore uno");
    tf->FiltroCambiato();
    TDBGrid& gf = *tf->gRighe;
    ASSERT_EQ(gf.RowCount(), 1);
    EXPECT_EQ(ColonnaDi(gf, "BANCA")->TitleCaption(), "Banca");
    EXPECT_EQ(gf.CellText(0, IndiceDi(gf, "BANCA")), "Banca Tabella");
    EXPECT_EQ(gf.CellText(0, IndiceDi(gf, "PAGAMENTO")), pagamento);
    EXPECT_EQ(gf.CellText(0, IndiceDi(gf, "CHAR2")), "ch2");
    EXPECT_EQ(ColonnaDi(gf, "RAG")->Width, 200) << "the customers' layout is not the suppliers'";
    gf.UserCellClick(0, 0);
    EXPECT_EQ(fo->RAG->Text(), "Fornitore Uno");
    tf->Close();
    EXPECT_EQ(zel::ini::TIniFile(ini.string()).ReadInteger("FGrigliaFornitori", "griFornitori", -1), 1);
    delete fo;
}

// Gives a contract to two entries of the same customer, then takes it away with the same button.
// What the button does depends on the choice in the box: a contract assigns it, the empty first
// entry removes it.
TEST_F(Schede, ContractManagementAssignsAndRemovesTheContractOfTheTickedEntries) {
    Esegui("insert into CONTRATTI (ID_CONTRATTI, CONTRATTO, NUMERO, ID_CLI, TERMINATO) values (901, 'Assistenza', '7', 9001, 0)");
    Esegui("insert into PN (ID_PN, RIVA, TSOGG, NSOGG) values (9001, 1, 0, 9001)");
    Esegui("insert into PN (ID_PN, RIVA, TSOGG, NSOGG) values (9002, 1, 0, 9001)");
    auto* f = dynamic_cast<zelvora::TFContrattiGestione*>(zelvora::CreaFinestraUnaVolta("TFContrattiGestione"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->cbContratto->Items().Count(), 2);
    // The contract was saved without a date, so there is nothing between "Del:" and the dash, and
    // two blanks remain. The text is built from number, date and name in this order.
    EXPECT_EQ(f->cbContratto->Items()[1], "N° - 7 Del:  - Assistenza");
    ASSERT_GE(f->lbRegistrazioni->Items().Count(), 2) << "entries of a VAT register";
    f->cbContratto->SetItemIndex(1);
    f->ContrattoCambiato();
    EXPECT_EQ(f->btnAzione->Caption(), "Associa contrato per i selezionati");
    // Selecting a row and ticking it are two separate steps, both needed for each row. The action
    // then applies to the ticked rows and not to the one selected.
    for (int i = 0; i < f->lbRegistrazioni->Items().Count(); ++i) {
        f->lbRegistrazioni->SetItemIndex(i);
        f->ScegliClick();
    }
    f->AzioneClick();
    EXPECT_EQ(Testo("select count(*) from PN where ID_CONTRATTI = 901"), "2");
    f->cbContratto->SetItemIndex(0);
    f->ContrattoCambiato();
    // The rows have to be ticked again before the second action, now with the empty choice. Both
    // contracts must be gone from the entries, which brings the count back to 0.
    for (int i = 0; i < f->lbRegistrazioni->Items().Count(); ++i) {
        f->lbRegistrazioni->SetItemIndex(i);
        f->ScegliClick();
    }
    f->AzioneClick();
    EXPECT_EQ(Testo("select count(*) from PN where ID_CONTRATTI = 901"), "0");
    delete f;
}

// Uses the drawer of the payment terms for three things: an expense turned from a fixed amount
// into a percentage, the ban on deleting the first six, and the text kept for web payments.
TEST_F(Schede, PaymentTermDrawerKeepsExpensesAndRefusesToDeleteTheBuiltInOnes) {
    Esegui("update or insert into SPESE (ID_SPESE, SPESE, IMP_SPESE, PERC_SPES_PAG, SPE_SCO) values (6, 'Incasso', 2, 0, 1) matching (ID_SPESE)");
    Esegui("update or insert into SPESE (ID_SPESE, SPESE, IMP_SPESE, PERC_SPES_PAG, SPE_SCO) values (7, 'Bonifico', 1, 0, 1) matching (ID_SPESE)");
    auto* p = dynamic_cast<zelvora::TFPagamenti*>(zelvora::CreaFinestraUnaVolta("TFPagamenti"));
    ASSERT_NE(p, nullptr);
    risposte->passo = [&](TForm& form) {
        auto& f = dynamic_cast<zelvora::TFSpese&>(form);
        // The list is taken to end with the expenses 6 and 7, so they are reached from the bottom
        // whatever comes before. One is the last that may not be deleted, the other the first that
        // may.
        const int n = f.lbSpese->Items().Count();
        ASSERT_GE(n, 2);
        f.lbSpese->SetItemIndex(n - 2);  // row 6
        f.SpesaClick();
        f.PERC_SPES_PAG->SetText("1,5");
        EXPECT_EQ(f.IMP_SPESE->Text(), "0") << "a percentage clears the fixed amount";
        f.SalvaClick();
        f.lbSpese->SetItemIndex(n - 2);
        f.SpesaClick();
        f.CancellaClick();
        EXPECT_EQ(risposte->testi.back(), "Le spese da 1 a 6 non si possono cancellare");
        f.lbSpese->SetItemIndex(n - 1);  // row 7
        f.SpesaClick();
        f.CancellaClick();
        f.TAG->SetText("Paga con carta");
        f.SalvaTagClick();
    };
    p->NAV->cassetto->Click();
    // The amounts are multiplied before becoming whole numbers, which avoids depending on how
    // decimals are printed. An amount of 0 gives 0 and a percentage of 1.5 gives 15.
    EXPECT_EQ(Testo("select cast(IMP_SPESE * 100 as integer) || '/' || cast(PERC_SPES_PAG * 10 as integer) from SPESE where ID_SPESE = 6"), "0/15");
    EXPECT_EQ(Testo("select count(*) from SPESE where ID_SPESE = 7"), "0");
    EXPECT_EQ(Testo("select TAG from PAGWEB where ID_PAGWEB = 0"), "Paga con carta");
    delete p;
}

// A tick must do nothing until the edit button is pressed. The same rate is clicked twice, once in
// each state, and the saved flag shows that only the second click counted.
TEST_F(Schede, VatDrawerTicksTheRatesOfferedForItems) {
    auto* v = dynamic_cast<zelvora::TFAliquoteIva*>(zelvora::CreaFinestraUnaVolta("TFAliquoteIva"));
    ASSERT_NE(v, nullptr);
    risposte->passo = [&](TForm& form) {
        auto& f = dynamic_cast<zelvora::TFAliquoteIvaCassetto&>(form);
        // The template's expenses rate is the one not offered for items.
        int spese = -1;
        for (int i = 0; i < f.lbAliquote->Items().Count(); ++i)
            if (f.lbAliquote->Items()[i].find("Iva 22% spese") != std::string::npos) spese = i;
        ASSERT_GE(spese, 0);
        f.lbAliquote->SetItemIndex(spese);
        f.SpuntaClick();
        EXPECT_EQ(f.lbAliquote->Items()[spese].substr(0, 3), "[ ]") << "browse: nothing changes";
        f.EditClick();
        f.SpuntaClick();
        // Asks the window whether it may close while there are changes not saved. The handler
        // answers by changing the variable it is given, so this starts as true and must come back
        // false.
        bool chiudi = true;
        f.PuoChiudere(chiudi);
        EXPECT_FALSE(chiudi);
        f.SalvaClick();
    };
    v->NAV->cassetto->Click();
    EXPECT_EQ(Testo("select ARTICOLI from IVA where ID_IVA = 1"), "1");
    delete v;
}

// The two columns are added before the card is opened, because the boxes are built from the
// columns the table has at that moment. Their order in Campi is that of the columns: the serial
// number, then the date.
TEST_F(Schede, ExtraDataOneToOneOnTheCardAndOneToManyInItsWindow) {
    Esegui("alter table CCC_AGG add MATRICOLA varchar(20)");
    Esegui("alter table CCC_AGG add SCADENZA DATA");
    auto* c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(c, nullptr);
    risposte->passo = [&](TForm& form) {
        auto& f = dynamic_cast<zelvora::TFClienteAggiuntivi&>(form);
        EXPECT_EQ(f.Caption(), "Campi aggiuntivi cliente: Secondo");
        ASSERT_EQ(f.Campi.size(), 2u);
        for (const char* m : {"M-1", "M-2"}) {
            f.NuovoClick();
            f.Campi[0]->SetText(m);
            f.Campi[1]->SetText("01/06/2026");
            f.SalvaClick();
        }
        EXPECT_EQ(f.lbRighe->Items().Count(), 2);
        // February has no 31st day, so the save is refused with a message. The final query still
        // finds both rows with 1 June, which means that the bad date did not replace the one of
        // the last row.
        f.Campi[1]->SetText("31/02/2026");
        f.SalvaClick();
        EXPECT_NE(risposte->testi.back().find("Data non valida"), std::string::npos);
    };
    c->UnoAMoltiClick();
    EXPECT_EQ(Testo("select count(*) from CCC_AGG where ID_CLI = 9002 and SCADENZA = '2026-06-01'"), "2");
    delete c;
}

}  // namespace

namespace {

// Stored destinations, e-mails and phones are changed and removed on the card and
// written by its save; rows of another customer with the same keys are never touched.
TEST_F(Schede, CustomerCardEditsAndRemovesStoredDestinationsEmailsAndPhones) {
    Esegui("insert into DESTINAS (ID_DES, ID_CLI, RAG, LOCALITA, CODICE_UNIVOCO_UFFICIO) values (8801, 9002, 'Deposito', 'Lodi', 'ABC1234')");
    Esegui("insert into DESTINAS (ID_DES, ID_CLI, RAG, P) values (8802, 9002, 'Chiuso', 1)");
    Esegui("insert into EMAIL (ID_EMAIL, EMAIL, DES, CHI, ID_CHI) values (8811, 'vecchia@secondo.it', 'ordini', 'C', 9002)");
    Esegui("insert into EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI) values (8812, 'via@secondo.it', 'C', 9002)");
    Esegui("insert into TELEFONI (ID_TEL, TIPO, NUM, CHI, ID_CHI) values (8821, 'Ufficio', '02 1', 'C', 9002)");
    Esegui("insert into TELEFONI (ID_TEL, TIPO, NUM, CHI, ID_CHI) values (8822, 'Fax', '02 2', 'C', 9002)");
    auto* f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Chiave(), 9002);
    ASSERT_EQ(f->lbEmail->Items().Count(), 2) << "the stored e-mails are shown";
    ASSERT_EQ(f->lbTelefoni->Items().Count(), 2);
    // Finds the position of a destination by its key, in the card's own list. Positions cannot be
    // fixed, since the customer's own address may be among the destinations and a removal moves
    // the others.
    const auto riga = [&](int idDes) {
        const auto& d = f->Regole().R.FDESTINAS;
        for (std::size_t i = 0; i < d.size(); ++i)
            if (d[i].ID_DES() == idDes) return static_cast<int>(i);
        return -1;
    };
    const int deposito = riga(8801);
    ASSERT_GE(deposito, 0);
    // Browsing changes nothing.
    f->lbEmail->UserSelect(0);
    f->edEmail->SetText("nuova@secondo.it");
    f->ModificaEmailClick();
    // Reads the record held by the card and not the list on screen, as the change would reach the
    // record first. While browsing the handler must leave it alone, though the box can be filled.
    EXPECT_EQ(f->Regole().R.FEMAIL[0].EMAIL(), "vecchia@secondo.it");

    f->NAV->Edit->Click();
    // UserSelect acts as a click and loads the row into the boxes, with no need to call a handler.
    // The change is then put back into the card's record by ModificaDestinazione and reaches the
    // table with the save.
    f->lbDestinazioni->UserSelect(deposito);
    EXPECT_EQ(f->DestLocalita->Text(), "Lodi");
    f->DestLocalita->SetText("Crema");
    f->DestCig->SetText("CIG0001");
    f->DestTipoOrdine->SetItemIndex(1);
    f->ModificaDestinazione();
    // A destination named by a document stays.
    Esegui("insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, ID_DES) values (8850, 3, 9002, 8801)");
    f->lbDestinazioni->UserSelect(deposito);
    f->EliminaDestinazione();
    EXPECT_EQ(risposte->testi.back(),
              "La destinazione Deposito è usata nei documenti o come destinazione del cliente: non si può eliminare");
    f->lbDestinazioni->UserSelect(riga(8802));
    f->EliminaDestinazione();
    f->lbEmail->UserSelect(0);
    EXPECT_EQ(f->edEmailDes->Text(), "ordini");
    f->edEmail->SetText("nuova@secondo.it");
    f->ModificaEmailClick();
    f->lbEmail->UserSelect(1);
    f->EliminaEmailClick();
    // The second phone is removed before the first is changed, so position 0 keeps meaning the
    // same row. Removing the first one would have moved the other into its place.
    f->lbTelefoni->UserSelect(1);
    f->EliminaTelefonoClick();
    f->lbTelefoni->UserSelect(0);
    f->edTelNum->SetText("02 9");
    f->ModificaTelefonoClick();
    // Another customer's rows that share the removed keys' numbers stay.
    Esegui("insert into EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI) values (8813, 'altro@primo.it', 'C', 9001)");
    f->NAV->Salva->Click();
    ASSERT_EQ(f->frmStato(), zelvora::stBrowse) << (avvisi.empty() ? "" : avvisi.back());
    // The first three values are those typed on the card. The fourth was never touched and must
    // still be there, which shows that changing a destination does not clear its other fields.
    EXPECT_EQ(Testo("select LOCALITA || '/' || CIG || '/' || TIPO_ORDINE || '/' || CODICE_UNIVOCO_UFFICIO from DESTINAS "
                    "where ID_DES = 8801"),
              "Crema/CIG0001/1/ABC1234");
    EXPECT_EQ(Testo("select count(*) from DESTINAS where ID_DES = 8802"), "0");
    EXPECT_EQ(Testo("select list(EMAIL) from EMAIL where CHI = 'C' and ID_CHI = 9002"), "nuova@secondo.it");
    EXPECT_EQ(Testo("select list(TIPO || ' ' || NUM) from TELEFONI where CHI = 'C' and ID_CHI = 9002"), "Ufficio 02 9");
    EXPECT_EQ(Testo("select count(*) from EMAIL where ID_CHI = 9001"), "1");
    delete f;
}

}  // namespace

namespace {

TEST_F(Schede, CustomerCardShowsTheCreditLightAndKeepsThresholdDiscounts) {
    // The customer has a yellow threshold of 100 and a red one of 500. The unpaid instalments come
    // to 200 + 100 = 300, which is yellow; counting the paid 900 as well would give 1200 and a red
    // light.
    Esegui("update CCC set FIDO_ATTIVA = 1, FIDO_GIALLO = 100, FIDO_ROSSO = 500 where ID_CLI = 9002");
    Esegui("insert into SCADFA (ID_SCADFA, CF, ID_CHI, PAGATO, IMPOR) values (8901, 0, 9002, 0, 200)");
    Esegui("insert into SCADFA (ID_SCADFA, CF, ID_CHI, PAGATO, IMPOR) values (8902, 0, 9002, 0, 100)");
    Esegui("insert into SCADFA (ID_SCADFA, CF, ID_CHI, PAGATO, IMPOR) values (8903, 0, 9002, 1, 900)");
    auto* f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Chiave(), 9002);
    EXPECT_FALSE(f->imgSemaforo->Picture().Empty());
    EXPECT_EQ(f->imgSemaforo->Picture().Encoded(), comuni->imgGiallo->Picture().Encoded()) 
        << "300 unpaid between the yellow and red thresholds: the shared yellow light";
    // The other customer has no credit check active, so the light must disappear. This also makes
    // sure that the picture of the previous record is not left on the card.
    f->NAV->precedente->Click();
    EXPECT_TRUE(f->imgSemaforo->Picture().Empty()) << "no credit check";

    // The steps are written at once, only while editing, and a bad one is refused.
    f->AltriScontiClick();
    ASSERT_TRUE(f->pnlSconti->Visible());
    f->edScontoSoglia->SetText("10+5");
    f->AggiungiScontoClick();
    EXPECT_EQ(Testo("select count(*) from CCC_SCONTI where ID_CLI = 9001"), "0");
    f->NAV->Edit->Click();
    struct Caso {
        const char* sconto;
        const char* soglia;
        bool scritto;
    };
    // Each case says whether the step has to be written. Refused are a discount that is not a
    // number, a negative threshold and a good discount followed by a stray letter, while an empty
    // threshold is accepted and becomes 0.
    for (const Caso c : {Caso{"10+5", "1.000,00", true}, Caso{"abc", "", false}, Caso{"20", "-5", false},
                         Caso{"10+5x", "", false}, Caso{"3", "", true}}) {
        f->edScontoSoglia->SetText(c.sconto);
        f->edSoglia->SetText(c.soglia);
        const auto prima = f->lbSconti->Items().Count();
        f->AggiungiScontoClick();
        EXPECT_EQ(f->lbSconti->Items().Count(), prima + (c.scritto ? 1 : 0)) << c.sconto << " " << c.soglia;
    }
    // Discounts in a chain apply one after the other: 10 per cent of 100 leaves 90, and 5 per cent
    // of 90 is 4.50, so 10+5 is worth 14.5 and not 15. The thresholds are stored as 1000.00 and
    // 0.00.
    EXPECT_EQ(Testo("select list(SCONTO || '=' || SCONTO_CALC || '>' || SOGLIA, ' ') from CCC_SCONTI where ID_CLI = 9001"),
              "10+5=14.500>1000.00 3=3.000>0.00");
    f->lbSconti->UserSelect(1);
    f->EliminaScontoClick();
    // Read before the card is saved, as the steps are deleted from the table at once. The save
    // that follows only closes the panel.
    EXPECT_EQ(Testo("select count(*) from CCC_SCONTI where ID_CLI = 9001"), "1");
    f->NAV->Salva->Click();
    EXPECT_FALSE(f->pnlSconti->Visible()) << "the save hides the steps";
    delete f;
}

}  // namespace

namespace {

// The e-mail table is shared by all kinds of subject, told apart by the letter in CHI. A
// customer's address with the same number 9101 is there to be ignored by the supplier's card, both
// when reading and when saving.
TEST_F(Schede, SupplierCardKeepsItsEmailsAndPhones) {
    Esegui("insert into FORN (ID_FOR, N, RAG, URAG, CCON, D) values (9101, 9101, 'Fornitore', 'FORNITORE', '7000009101', 0)");
    Esegui("insert into EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI) values (8831, 'vecchia@fornitore.it', 'F', 9101)");
    Esegui("insert into EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI) values (8832, 'cliente@omonimo.it', 'C', 9101)");
    auto* f = dynamic_cast<zelvora::TFFornitori*>(zelvora::CreaFinestraUnaVolta("TFFornitori"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Chiave(), 9101);
    ASSERT_EQ(f->lbEmail->Items().Count(), 1) << "only the supplier's own rows";
    f->NAV->Edit->Click();
    f->lbEmail->UserSelect(0);
    f->edEmail->SetText("senza-chiocciola");
    f->ModificaEmailClick();
    EXPECT_EQ(risposte->testi.back(), "Indirizzo e-mail non valido: senza-chiocciola");
    f->edEmail->SetText("nuova@fornitore.it");
    f->ModificaEmailClick();
    f->edEmail->SetText("seconda@fornitore.it");
    f->AggiungiEmailClick();
    // Removes the address that was changed just before. After the save only the added one must
    // remain, so neither the old text nor the changed one may have survived.
    f->lbEmail->UserSelect(0);
    f->EliminaEmailClick();
    f->edTelTipo->SetText("Magazzino");
    f->edTelNum->SetText("0371 1");
    f->AggiungiTelefonoClick();
    f->NAV->Salva->Click();
    EXPECT_EQ(Testo("select list(EMAIL) from EMAIL where CHI = 'F' and ID_CHI = 9101"), "seconda@fornitore.it");
    EXPECT_EQ(Testo("select count(*) from EMAIL where ID_EMAIL = 8832"), "1");
    EXPECT_EQ(Testo("select TIPO || ' ' || NUM from TELEFONI where CHI = 'F' and ID_CHI = 9101"), "Magazzino 0371 1");
    delete f;
}

}  // namespace

namespace {

// The column is added to the agents' extension table before the card is created, which then builds
// one box for it. The value is followed from the box to the table and back to the box.
TEST_F(Schede, AgentCardKeepsItsExtraFields) {
    Esegui("alter table AGENTI_AGG add ZONA varchar(20)");
    auto* f = dynamic_cast<zelvora::TFAgenti*>(zelvora::CreaFinestraUnaVolta("TFAgenti"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(Caselle(f->sbAggiuntivi).size(), 1u);
    f->NAV->new_->Click();
    f->RAG->SetText("Agente con zona");
    Caselle(f->sbAggiuntivi)[0]->SetText("Nord-Est");
    f->NAV->Salva->Click();
    const int k = f->Chiave();
    ASSERT_GT(k, 0);
    EXPECT_EQ(Testo("select ZONA from AGENTI_AGG where ID_AGE = " + std::to_string(k)), "Nord-Est");
    // The box is emptied while browsing, so that the text found later cannot be what was left
    // there. Moving to the first agent and back to the last must read the value again from the
    // table.
    Caselle(f->sbAggiuntivi)[0]->SetText("");
    f->NAV->Primo->Click();
    f->NAV->ultimo->Click();
    EXPECT_EQ(Caselle(f->sbAggiuntivi)[0]->Text(), "Nord-Est") << "shown again with the agent";
    delete f;
}

}  // namespace

namespace {

// Five documents are prepared, but only three count for commissions: the others are of a kind that
// is not an invoice or have no agent. From those three come the totals, the chart and the rows of
// the grid.
TEST_F(Schede, CommissionListGroupsTheInvoicingDocumentsByAgentAndRewritesATotal) {
    const std::string nome = "10";  // the template's "Fattura"
    Esegui("insert into AGENTI (ID_AGE, N, RAG, D) values (9501, 9501, 'Alfa', 0)");
    Esegui("insert into AGENTI (ID_AGE, N, RAG, D) values (9502, 9502, 'Beta', 0)");
    // The agent is passed as text so that a document without one can be written with the word
    // null. The amounts are text as well and go into the statement as they are.
    const auto doc = [&](int id, int tipo, const char* age, const char* merce, const char* totprov) {
        Esegui(std::string("insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_AGE, ID_CLI, ID_NOMEDOC, NUMDOC, DATDOC, TOTMERCE, "
                           "TOTSCONTO, TOTPROV) values (") +
               std::to_string(id) + ", " + std::to_string(tipo) + ", " + age + ", 9002, " + nome + ", " + std::to_string(id) +
               ", current_date, " + merce + ", 0, " + totprov + ")");
    };
    doc(9601, 3, "9501", "200", "10");
    doc(9602, 4, "9501", "100", "-5");
    doc(9603, 1, "9502", "100", "99");   // not an invoicing kind
    doc(9604, 3, "9502", "300", "20");
    doc(9605, 3, "null", "300", "50");   // no agent
    Esegui("insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, IMPONIBILE, PERC_PROV, PROV) values (9611, 9601, -1, 'Servizio', 200, 5, 10)");
    auto* g = dynamic_cast<zelvora::TFAgenti*>(zelvora::CreaFinestraUnaVolta("TFAgenti"));
    ASSERT_NE(g, nullptr);
    bool aperta = false, esportaModale = false;
    risposte->passo = [&](TForm& form) {
        // The step is called for each modal window, and the export dialog opens from inside the
        // list. It is therefore recognised first, and returning at once avoids treating it as the
        // list of commissions.
        if (auto* e = dynamic_cast<Esportazione*>(&form)) {
            esportaModale = e->Modal();
            return;
        }
        auto& f = dynamic_cast<zelvora::TFProvvAgenti&>(form);
        aperta = true;
        ASSERT_EQ(f.Documenti().size(), 3u);
        ASSERT_EQ(f.Totali().size(), 2u);
        // Alfa has 10 from one document and -5 from the other, which makes 5, while Beta has 20
        // from one. The 99 and the 50 of the documents left out would change these totals.
        EXPECT_EQ(f.Totali()[0].Agente + " " + f.Totali()[0].TOTPROV.ToString() + " " + f.Totali()[1].Agente + " " +
                      f.Totali()[1].TOTPROV.ToString(),
                  "Alfa 5 Beta 20");
        ASSERT_EQ(f.lbGrafico->Items().Count(), 2);
        EXPECT_EQ(f.lbGrafico->Items()[1], "2. Beta  20");
        // The bars: Beta's reaches the top, Alfa's a quarter of it (10-pixel margins, 260 high).
        const TBitmap& g = f.imgGrafico->Picture().Bitmap();
        // Of the 260 pixels, 240 remain between the margins. Beta's bar starts at 10 from the top,
        // so the pixel at 11 is inside it. Alfa's is 5/20 of 240, that is 60, and starts at 190:
        // 195 is bar and 185 is background.
        ASSERT_EQ(g.Height(), 260);
        constexpr std::uint32_t barra = 0xFF3060C0u, sfondo = 0xFFFFFFFFu;
        EXPECT_EQ(g.Pixel(470, 11), barra);
        EXPECT_EQ(g.Pixel(84, 195), barra);
        EXPECT_EQ(g.Pixel(84, 185), sfondo);
        ASSERT_EQ(f.Griglia->RowCount(), 3);
        EXPECT_EQ(f.Griglia->CellText(0, 0), "Alfa");
        const int riga = [&] {
            for (int i = 0; i < f.Griglia->RowCount(); ++i)
                if (f.Griglia->CellText(i, 2).find("9601") != std::string::npos) return i;
            return -1;
        }();
        ASSERT_GE(riga, 0);
        f.Griglia->UserCellClick(riga, 0);
        ASSERT_EQ(f.lbRighe->Items().Count(), 1);
        EXPECT_EQ(f.lbRighe->Items()[0].rfind("Servizio", 0), 0u) << "a free row shows its text";
        // A commission of 7,5 per cent on goods worth 200 makes 15.00, the total expected in the
        // database at the end. The second save, with 120 per cent, is refused and must not disturb
        // what the first one wrote.
        f.edProvv->SetText("7,5");
        f.ckPagato->SetChecked(true);
        f.SalvaDocumentoClick();
        f.edProvv->SetText("120");
        f.SalvaDocumentoClick();
        EXPECT_EQ(risposte->testi.back(), "Percentuale non valida: 120");
        EXPECT_EQ(f.Griglia->CellText(riga, 6), "Sì") << "the row shows what was saved";
        f.EsportaClick();
        auto* e = dynamic_cast<Esportazione*>(zelvora::IstanzaFinestra("TFEsportaGriglia"));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->griglia, f.Griglia);
        EXPECT_EQ(e->tipo + "/" + e->nome, "G/Provvigioni agenti");
        EXPECT_TRUE(esportaModale) << "over the modal list the dialog is modal too, or it could not be used";
        delete e;
    };
    // Registered before the list is opened, because the export is asked for from inside it. The
    // click returns only when the list has closed, so the name can be removed right after it.
    zelvora::RegistraFinestra("TFEsportaGriglia", [](TComponent* o) -> TForm* { return new Esportazione(o); });
    g->ProvvAgentiClick();
    zelvora::RimuoviFinestra("TFEsportaGriglia");
    EXPECT_TRUE(aperta);
    EXPECT_EQ(Testo("select PROVV || '/' || PAGATO || '/' || TOTPROV from DOCMAST where ID_DOC = 9601"), "7.50/1/15.00");
    delete g;
}

}  // namespace

namespace {

// A payment term typed in the shared payment list that the list lacks: asked, its
// card opens in insert state with the text, and the key it saves comes back into
// the editor's field; a VAT rate typed in an editor bound to nothing is left alone.
TEST_F(Schede, ATextTheSharedListLacksOpensItsCardAndTheNewKeyComesBack) {
    Owned<zelvora::TFComuniForm> comuni(zelvora::CreaFComuni(nullptr, *moduli, azienda.DataRoot().string() + "/"));
    auto* form = app.CreateForm<TForm>();
    zel::db::Dataset doc(zel::db::FieldDefs{{"ID_PAG", zel::db::FieldType::Integer}});
    doc.Append();
    // The editor is bound to a field of a small data set, which takes the part of the document
    // being written. This link is what brings the new key back, and the VAT editor further down
    // has none.
    auto* src = new TDataSource(form);
    src->SetDataSet(&doc);
    auto* lk = new TLookupEdit(form);
    lk->SetParent(form);
    lk->SetDataSource(src);
    lk->SetDataField("ID_PAG");
    lk->SetRepositoryItem(comuni->Lookup("LkPagamenti"));
    bool aperta = false;
    risposte->passo = [&](TForm& f) {
        auto& p = dynamic_cast<zelvora::TFPagamenti&>(f);
        aperta = true;
        EXPECT_EQ(p.frmStato(), zelvora::stInsert);
        EXPECT_EQ(p.PAGAME->Text(), "Rimessa 120 gg");
        p.NAV->Salva->Click();
    };
    // The text is only checked when the editor is left, so the exit is needed after the typing. It
    // is then that the missing name leads to the card, whose save closes the round.
    lk->UserSetText("Rimessa 120 gg");
    lk->DoExit();
    ASSERT_TRUE(aperta);
    const std::string nuovo = Testo("select ID_PAG from PAGAMEN where PAGAME = 'Rimessa 120 gg'");
    ASSERT_FALSE(nuovo.empty());
    EXPECT_EQ(std::to_string(doc.FieldByName("ID_PAG").AsInteger()), nuovo);
    EXPECT_EQ(lk->Text(), "Rimessa 120 gg") << "the list holds the new row";

    // The flag goes back to false while the step stays in place. If a card did open for the
    // unbound editor, the flag could show it.
    aperta = false;
    auto* iva = new TLookupEdit(form);
    iva->SetParent(form);
    iva->SetRepositoryItem(comuni->Lookup("LkIva"));
    iva->UserSetText("Aliquota inesistente");
    iva->DoExit();
    EXPECT_FALSE(aperta) << "the VAT card is offered only to an editor bound to a field";
}

}  // namespace

namespace {

// A grid column with the shared payment list edits its cells in a lookup of the
// grid: a name of the list picks its key, a name it lacks opens the card; the
// list does not drop down in a grid whose source does not edit by itself.
TEST_F(Schede, AGridCellWithTheSharedPaymentListPicksOrCreatesTheTerm) {
    Owned<zelvora::TFComuniForm> comuni(zelvora::CreaFComuni(nullptr, *moduli, azienda.DataRoot().string() + "/"));
    auto* form = app.CreateForm<TForm>();
    zel::db::Dataset righe(zel::db::FieldDefs{{"ID_PAG", zel::db::FieldType::Integer}});
    // The row is loaded with no payment term at all, and the cursor is put on it. The key found
    // after the first choice can then come only from the cell.
    righe.LoadRow({zel::db::Value()});
    righe.First();
    auto* src = new TDataSource(form);
    src->SetDataSet(&righe);
    auto* g = new TDBGrid(form);
    g->SetParent(form);
    g->SetDataSource(src);
    // The column gets its shared list after being added, so the grid is told that its columns have
    // changed. The lookup used to edit the cell comes from this list.
    g->AddColumn("ID_PAG", "Pagamento", 120).RepositoryItem = comuni->Lookup("LkPagamenti");
    g->ColumnsChanged();
    form->Show();
    g->SetFocus();
    // Typing on the focused cell is enough to open its editor, which has to be a lookup. Enter
    // confirms it and closes the editor, leaving in the field the key and in the cell the name
    // that goes with it.
    form->TypeText("Rimessa diretta");
    ASSERT_NE(g->InplaceLookup(), nullptr);
    form->PressKey(VK_RETURN);
    EXPECT_EQ(g->CellEditor(), nullptr);
    EXPECT_EQ(righe.FieldByName("ID_PAG").AsInteger(), 1);
    EXPECT_EQ(g->CellText(0, 0), "Rimessa diretta") << "the cell shows the list's text for the key";

    risposte->passo = [&](TForm& f) { dynamic_cast<zelvora::TFPagamenti&>(f).NAV->Salva->Click(); };
    form->TypeText("Bonifico 60 gg");
    form->PressKey(VK_RETURN);
    const std::string nuovo = Testo("select ID_PAG from PAGAMEN where PAGAME = 'Bonifico 60 gg'");
    ASSERT_FALSE(nuovo.empty());
    EXPECT_EQ(std::to_string(righe.FieldByName("ID_PAG").AsInteger()), nuovo);

    src->SetAutoEdit(false);  // the row is being edited, but the grid's source does not edit by itself
    // The state of the row is checked first, or the test would prove little: the row is already
    // being edited, so the list is kept from dropping down only by the setting of the source.
    ASSERT_NE(righe.State(), zel::db::DataSetState::Browse);
    g->ShowEditor(0);
    ASSERT_NE(g->InplaceLookup(), nullptr);
    EXPECT_FALSE(g->InplaceLookup()->DropDown()) << "the edit guard's grid branch";
}

}  // namespace

// "Stampa" on each registry card opens the print window of the card's report area
// under its caption, listing the template shipped for it (the customer's key goes
// along); its preview fills that template; the agents' window goes with its card.
TEST_F(Schede, EachCardPrintsThroughItsReportArea) {
    Esegui("insert into AGENTI (ID_AGE, N, RAG, D) values (9101, 9101, 'Agente Uno', 0)");
    // The module and the collected previews live in this test, while the program reaches the
    // module through a global pointer. The pointer is therefore set to null at the end, before the
    // module is destroyed.
    zelvora::TModuloReport modulo;
    modulo.Amb = {&dati, nullptr, a.Record.Avviso, a.Record.Avviso};
    std::vector<std::string> anteprime;
    zelvora::TRepView::Porte porte;
    porte.Avviso = a.Record.Avviso;
    // Takes the place of the preview window and only records the result: "pagine" when the
    // prepared report has at least one page, "vuota" otherwise, including when there is no report
    // at all.
    porte.Anteprima = [&](std::shared_ptr<zel::report::PreparedReport> p, const zelvora::TOpzioniAnteprima&) {
        anteprime.push_back(p && !p->pages.empty() ? "pagine" : "vuota");
    };
    modulo.RepView = std::make_unique<zelvora::TRepView>(
        modulo.Amb, [] { zelvora::TDatiReport d; d.ReportDir = std::string(ZEL_RECORDS_REPORT_DIR) + "/"; return d; }, porte);
    zelvora::ImpostaModuloReport(&modulo);
    struct Caso {
        const char *finestra, *caption, *modello;
        std::vector<std::string> variabili;
    };
    const std::vector<Caso> casi = {{"TFClienti", "Report clienti", "Elenco clienti.zrp", {"ID_CLI=9002"}},
                                    {"TFFornitori", "Report Fornitori", "Elenco fornitori.zrp", {}},
                                    {"TFAgenti", "Report AGENTI", "Elenco agenti.zrp", {}},
                                    {"TFBanche", "Report banche", "Elenco banche.zrp", {}},
                                    {"TFSpedizioni", "Report Spedizioni", "Elenco vettori.zrp", {}},
                                    {"TFPagamenti", "Report Pagamenti", "Elenco pagamenti.zrp", {}},
                                    {"TFAliquoteIva", "Report Aliquote iva", "Elenco aliquote iva.zrp", {}}};
    // Looks for the print window among those of the application, by its caption, since each card
    // opens one with its own title. It returns null if there is none, which is also the expected
    // result once the agents' card has gone.
    auto stampa = [](const std::string& caption) -> zelvora::TFStampa* {
        for (int i = 0; i < Application().ComponentCount(); ++i)
            if (auto* s = dynamic_cast<zelvora::TFStampa*>(Application().Components(i)); s && s->Caption() == caption)
                return s;
        return nullptr;
    };
    for (const Caso& c : casi) {
        auto* f = dynamic_cast<zelvora::TSchedaBase*>(zelvora::CreaFinestraUnaVolta(c.finestra));
        ASSERT_NE(f, nullptr) << c.finestra;
        f->NAV->Stampa->Click();
        zelvora::TFStampa* s = stampa(c.caption);
        ASSERT_NE(s, nullptr) << c.finestra;
        EXPECT_TRUE(s->Visible());
        ASSERT_EQ(s->ListaReport->Items().Count(), 1) << c.finestra;
        EXPECT_EQ(s->ListaReport->Items()[0], c.modello);
        // Only the customers' card hands over a variable, the key of the customer shown. For the
        // others the list must be empty, so a variable passed by mistake would be noticed.
        EXPECT_EQ(s->Variabili(), c.variabili) << c.finestra;
        s->BtnVideoClick();
        ASSERT_EQ(anteprime.size(), 1u) << c.finestra << (avvisi.empty() ? "" : ": " + avvisi.back());
        EXPECT_EQ(anteprime.back(), "pagine");
        // Emptied at each turn, so that the next card must produce exactly one preview of its own.
        anteprime.clear();
        // The card is freed before its print window. The agents' window then goes by itself once
        // the messages are processed, while the others remain and are freed by the test, so as not
        // to be found in the next turn.
        delete f;
        if (std::string(c.finestra) == "TFAgenti") {
            Application().ProcessMessages();
            EXPECT_EQ(stampa(c.caption), nullptr);
        } else {
            delete s;
        }
    }
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    zelvora::ImpostaModuloReport(nullptr);
}

// The phone book as the dispatcher opens it: every number of every live subject
// by groups of initials; an entry without numbers is not listed; only the book's
// own entries are changed or deleted here, a deleted one with its numbers and
// addresses; a new entry's number is the book's ('R'), not preferred (PRE -1).
TEST_F(Schede, PhoneBookListsByInitialsAndKeepsItsOwnEntries) {
    Esegui("insert into RUBRICA (ID_RUB, RAG, D) values (9301, 'Pietro Neri', 0)");
    Esegui("insert into RUBRICA (ID_RUB, RAG, D) values (9302, 'Zeta senza numeri', 0)");
    Esegui("insert into RUBRICA (ID_RUB, RAG, D) values (9303, 'Romolo Cancellato', 1)");
    Esegui("insert into TELEFONI (ID_TEL, ID_CHI, CHI, TIPO, NUM) values (9301, 9301, 'R', 'Tel.', '06 111')");
    Esegui("insert into TELEFONI (ID_TEL, ID_CHI, CHI, TIPO, NUM) values (9302, 9301, 'R', 'Cell.', '333 222')");
    Esegui("insert into TELEFONI (ID_TEL, ID_CHI, CHI, TIPO, NUM) values (9303, 9303, 'R', 'Tel.', '06 333')");
    Esegui("insert into EMAIL (ID_EMAIL, ID_CHI, CHI, EMAIL) values (9301, 9301, 'R', 'pietro@esempio.it')");
    Esegui("insert into TELEFONI (ID_TEL, ID_CHI, CHI, TIPO, NUM) values (9304, 9001, 'C', 'Tel.', '02 444')");
    Esegui("insert into FORN (ID_FOR, N, RAG, D) values (9301, 9301, 'Quarzo Forniture', 0)");
    Esegui("insert into TELEFONI (ID_TEL, ID_CHI, CHI, TIPO, NUM) values (9305, 9301, 'F', 'Fax', '02 555')");
    auto* f = dynamic_cast<zelvora::TFRubrica*>(zelvora::CreaFinestraUnaVolta("TFRubrica"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Rubrica telefonica");
    auto nomi = [&] {
        std::vector<std::string> v;
        // The accessor gives a constant reference, but walking the rows moves the cursor, so the
        // constness is cast away. The cursor is put back on the first row at the end, and the
        // buttons act on the row it is on.
        zel::db::Dataset& d = const_cast<zel::db::Dataset&>(f->Righe());
        for (d.First(); !d.Eof(); d.Next()) v.push_back(d.FieldByName("RAG").AsString() + "/" + d.FieldByName("NUMERO").AsString());
        d.First();
        return v;
    };
    auto gruppo = [&](const char* nome) {
        auto* b = dynamic_cast<TSpeedButton*>(f->FindComponent(std::string("Btn_") + nome));
        ASSERT_NE(b, nullptr) << nome;
        f->GruppoClick(b);
    };
    EXPECT_TRUE(nomi().empty()) << "nobody starts with A, B or C";
    gruppo("pqrs");
    // Each number has its own row, so the name with two numbers is listed twice. Customers,
    // suppliers and the book's own entries stand together in a single alphabetical list.
    EXPECT_EQ(nomi(), (std::vector<std::string>{"Pietro Neri/333 222", "Pietro Neri/06 111", "Primo/02 444",
                                                "Quarzo Forniture/02 555"}));
    gruppo("tutti");
    for (const std::string& n : nomi()) {
        EXPECT_EQ(n.find("Zeta"), std::string::npos) << "an entry without numbers is not listed";
        EXPECT_EQ(n.find("Romolo"), std::string::npos) << "a deleted entry is not listed";
    }

    // A supplier's row is changed and deleted in its own registry.
    gruppo("pqrs");
    auto vai = [&](const std::string& rag) {
        zel::db::Dataset& d = const_cast<zel::db::Dataset&>(f->Righe());
        ASSERT_TRUE(d.Locate("RAG", zel::db::Value(rag))) << rag;
    };
    vai("Quarzo Forniture");
    f->BtnModifica->Click();
    f->BtnCancella->Click();
    // The whole list of messages is compared, not only the last one. Both buttons must answer with
    // a refusal, and nothing else may have been shown since the start of the test.
    EXPECT_EQ(risposte->testi, (std::vector<std::string>{"Non si possono modificare i dati",
                                                         "Impossibile cancellare questo nominativo da questa finestra"}));
    // The book's own entry goes with its numbers and addresses.
    vai("Pietro Neri");
    f->BtnCancella->Click();
    EXPECT_EQ(risposte->testi.back(), "Cancellare Pietro Neri");
    EXPECT_EQ(Testo("select count(*) from RUBRICA where ID_RUB = 9301"), "0");
    EXPECT_EQ(Testo("select count(*) from TELEFONI where CHI = 'R' and ID_CHI = 9301"), "0");
    EXPECT_EQ(Testo("select count(*) from EMAIL where CHI = 'R' and ID_CHI = 9301"), "0");
    // The list is read again right after the deletion, without choosing the group a second time.
    // The group of initials stays as it was, so the other two names are still there.
    EXPECT_EQ(nomi(), (std::vector<std::string>{"Primo/02 444", "Quarzo Forniture/02 555"}));

    // A new entry with a number: the number belongs to the new entry, not preferred.
    f->BtnNuovo->Click();
    // The entry window is reached through the book, which keeps track of it while it is open.
    // After it is freed the same call has to return null, as checked further down.
    zelvora::TFRub2* v = f->Voce();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Caption(), "Inserisci in rubrica");
    EXPECT_EQ(v->frmStato(), zelvora::stInsert);
    v->RAG->SetText("Rossi Luca");
    dynamic_cast<TEdit*>(v->FindComponent("edTelTipo"))->SetText("Cell.");
    dynamic_cast<TEdit*>(v->FindComponent("edTelNum"))->SetText("347 000");
    v->AggiungiTelefonoClick();
    dynamic_cast<TEdit*>(v->FindComponent("edEmail"))->SetText("luca@esempio.it");
    v->AggiungiEmailClick();
    v->NAV->Salva->Click();
    const int id = v->Chiave();
    ASSERT_GT(id, 0);
    const std::string k = std::to_string(id);
    EXPECT_EQ(Testo("select RAG from RUBRICA where ID_RUB = " + k), "Rossi Luca");
    // The number is written with the key of the new entry, which did not exist yet when the number
    // was added to the window. The save must therefore store the entry first and use its key for
    // the numbers and addresses.
    EXPECT_EQ(Testo("select CHI || '/' || PRE || '/' || NUM from TELEFONI where ID_CHI = " + k + " and CHI = 'R'"),
              "R/-1/347 000");
    EXPECT_EQ(Testo("select CHI || '/' || PRE from EMAIL where ID_CHI = " + k + " and CHI = 'R'"), "R/-1");
    // Closing the entry reads the list again.
    delete v;
    EXPECT_EQ(f->Voce(), nullptr);
    EXPECT_EQ(nomi(), (std::vector<std::string>{"Primo/02 444", "Quarzo Forniture/02 555", "Rossi Luca/347 000"}));
    // An existing entry opens in edit.
    vai("Rossi Luca");
    f->BtnModifica->Click();
    ASSERT_NE(f->Voce(), nullptr);
    EXPECT_EQ(f->Voce()->Chiave(), id);
    EXPECT_EQ(f->Voce()->RAG->Text(), "Rossi Luca");
    EXPECT_EQ(f->Voce()->frmStato(), zelvora::stEdit);
    // Print: the phone book's report area.
    f->BtnStampa->Click();
    bool stampa = false;
    for (int i = 0; i < Application().ComponentCount(); ++i)
        if (auto* s = dynamic_cast<zelvora::TFStampa*>(Application().Components(i)); s && s->Caption() == "Report rubrica") {
            stampa = s->Visible();
            // The loop ends straight after the deletion, because freeing the window changes the
            // list of components being walked.
            delete s;
            break;
        }
    EXPECT_TRUE(stampa);
    delete f;
}

// The user's own fields: listed from the extension table's schema, a new text
// column added with its index and label (apostrophe kept), a note without index,
// a name that is not a plain identifier refused, a field deleted with its index;
// opened by the agent card's "Aggiungi campi".
TEST_F(Schede, UserFieldsAreAddedRelabelledAndDroppedInTheSchema) {
    Esegui("ALTER TABLE CCC_AGG ADD VIP LOGIC");
    Esegui("ALTER TABLE CCC_AGG ADD NOTA_BREVE VARCHAR(25)");
    auto* f = dynamic_cast<zelvora::TFAggiungiCampo*>(zelvora::CreaFinestraUnaVolta("TFAggiungiCampo"));
    ASSERT_NE(f, nullptr);
    f->SetTabella("CCC");
    EXPECT_EQ(f->Caption(), "Aggiungi campi alla tabella clienti");
    zel::db::Dataset& d = f->Campi();
    // Describes each field as name, type, length and state, so that a whole list can be compared
    // at once. State 1 is a field already in the table, 3 one added here and not applied yet. The
    // cursor ends past the last row.
    auto righe = [&] {
        std::vector<std::string> v;
        for (d.First(); !d.Eof(); d.Next())
            v.push_back(d.FieldByName("NOME").AsString() + "/" + d.FieldByName("Tipo").AsString() + "/" +
                        std::to_string(d.FieldByName("L").AsLargeInt()) + "/" +
                        std::to_string(d.FieldByName("Stato").AsLargeInt()));
        return v;
    };
    EXPECT_EQ(righe(), (std::vector<std::string>{"VIP/LOGIC/0/1", "NOTA_BREVE/VARCHAR/25/1"}));
    // A name that is not among the known tables is ignored: the caption and the two fields of the
    // previous table stay as they were.
    f->SetTabella("NESSUNA");
    EXPECT_EQ(f->Caption(), "Aggiungi campi alla tabella clienti");
    EXPECT_EQ(righe().size(), 2u);

    f->SetTabella("FORN");
    EXPECT_EQ(f->Caption(), "Aggiungi campi alla tabella fornitori");
    EXPECT_TRUE(righe().empty());
    f->NuovoClick();
    // The name is typed in small letters and must come out in capitals, as the list shows after
    // the row is posted. The label is given in a second edit, to see that an added row can still
    // be changed before it is applied.
    d.FieldByName("NOME").SetValue(zel::db::Value(std::string("codice_doganale")));
    d.FieldByName("L").SetValue(zel::db::Value(15));
    d.Post();
    d.Edit();
    d.FieldByName("Etichetta").SetValue(zel::db::Value(std::string("Cod. d'origine")));
    d.Post();
    f->NuovoClick();
    d.FieldByName("NOME").SetValue(zel::db::Value(std::string("APPUNTI")));
    d.Post();
    f->cxTipo->SetItemIndex(7);  // "Note"
    // The change of type applies to the row the cursor is on, the field just added. Its length
    // goes to 0, since a note has none to declare, and the type becomes that of the database
    // domain.
    f->TipoChange();
    EXPECT_EQ(righe(), (std::vector<std::string>{"CODICE_DOGANALE/VARCHAR/15/3", "APPUNTI/NOTE/0/3"}));
    f->BtnApplica->Click();
    EXPECT_EQ(risposte->testi.back(), "Chiudere e riaprire la finestra Fornitori per vedere le modifiche fatte!");
    // The result is read from the system tables of Firebird, where a column refers to a field
    // source that holds its type and length. This shows what the database really has, apart from
    // what the window says.
    EXPECT_EQ(Testo("select F.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS RF join RDB$FIELDS F on F.RDB$FIELD_NAME = "
                    "RF.RDB$FIELD_SOURCE where RF.RDB$RELATION_NAME = 'FORN_AGG' and RF.RDB$FIELD_NAME = 'CODICE_DOGANALE'"),
              "15");
    EXPECT_EQ(Testo("select cast(RDB$DESCRIPTION as varchar(100)) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = "
                    "'FORN_AGG' and RDB$FIELD_NAME = 'CODICE_DOGANALE'"),
              "Cod. d'origine");
    EXPECT_EQ(Testo("select count(*) from RDB$INDICES where RDB$INDEX_NAME = 'FORN_AGG_IDX_CODICE_DOGANALE'"), "1");
    EXPECT_EQ(Testo("select count(*) from RDB$INDICES where RDB$INDEX_NAME = 'FORN_AGG_IDX_APPUNTI'"), "0");
    // Names in the system tables can come padded with blanks, so the value is trimmed before the
    // comparison. For a note the field source is the domain itself, NOTE.
    EXPECT_EQ(Testo("select trim(RDB$FIELD_SOURCE) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'FORN_AGG' and "
                    "RDB$FIELD_NAME = 'APPUNTI'"),
              "NOTE");
    Application().ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFAggiungiCampo"), nullptr) << "applied: the window closed";

    // Opened again from the supplier options; a name that is not a plain identifier is refused.
    f = dynamic_cast<zelvora::TFAggiungiCampo*>(zelvora::CreaFinestraUnaVolta("TFAggiungiCampo"));
    ASSERT_NE(f, nullptr);
    f->SetTabella("FORN");
    // A new reference is needed, because the earlier one belonged to the window that has closed.
    // The two fields found are the ones added before, now read from the table's schema.
    zel::db::Dataset& d2 = f->Campi();
    EXPECT_EQ(d2.RecordCount(), 2);
    f->NuovoClick();
    // The name would end up inside a statement that changes the schema, where it cannot be passed
    // as a parameter. It has to be refused as a name before any statement is run, and the
    // suppliers' table must still be there.
    d2.FieldByName("NOME").SetValue(zel::db::Value(std::string("X); DROP TABLE FORN; --")));
    d2.Post();
    f->BtnApplica->Click();
    EXPECT_NE(risposte->testi.back().find("non è valido"), std::string::npos) << risposte->testi.back();
    EXPECT_EQ(Testo("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'FORN'"), "1");
    EXPECT_EQ(zelvora::IstanzaFinestra("TFAggiungiCampo"), f) << "a failure keeps the window open";
    // Deleting an existing field drops its index and the column.
    ASSERT_TRUE(d2.Locate("NOME", zel::db::Value(std::string("CODICE_DOGANALE"))));
    // Deleting a field that exists in the table asks for confirmation and takes effect at once,
    // without the apply button. The index goes along with the column, so both are looked for in
    // the system tables.
    f->BtnCancella->Click();
    EXPECT_EQ(risposte->testi.back(), "Cancellare il campo: CODICE_DOGANALE");
    EXPECT_EQ(Testo("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'FORN_AGG' and "
                    "RDB$FIELD_NAME = 'CODICE_DOGANALE'"),
              "0");
    EXPECT_EQ(Testo("select count(*) from RDB$INDICES where RDB$INDEX_NAME = 'FORN_AGG_IDX_CODICE_DOGANALE'"), "0");
    delete f;

    // The agent card's "Aggiungi campi".
    Esegui("insert into AGENTI (ID_AGE, N, RAG, D) values (9102, 9102, 'Agente Due', 0)");
    auto* ag = dynamic_cast<zelvora::TFAgenti*>(zelvora::CreaFinestraUnaVolta("TFAgenti"));
    ASSERT_NE(ag, nullptr);
    ag->AggiungiCampiClick();
    auto* g = dynamic_cast<zelvora::TFAggiungiCampo*>(zelvora::IstanzaFinestra("TFAggiungiCampo"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Caption(), "Aggiungi campi alla tabella Agenti");
    EXPECT_TRUE(g->Visible());
    // One at a time: another caller does nothing while it is open.
    std::unique_ptr<zelvora::TFCassettoFornitori> opzioni(CreateForm<zelvora::TFCassettoFornitori>(nullptr, a.Record));
    // The window is already working on the agents' table. Turning it to the suppliers here would
    // lose what is being done, so the caption must stay the same; once it has been freed, the same
    // button opens it for the suppliers.
    opzioni->AggiungiCampiClick();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFAggiungiCampo"), g);
    EXPECT_EQ(g->Caption(), "Aggiungi campi alla tabella Agenti");
    delete g;
    opzioni->AggiungiCampiClick();
    g = dynamic_cast<zelvora::TFAggiungiCampo*>(zelvora::IstanzaFinestra("TFAggiungiCampo"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Caption(), "Aggiungi campi alla tabella fornitori");
    delete g;
    delete ag;
}
