// The parser over the SdI's own samples, the tax agency's invoices and the edge
// cases that matter: batches, signed files, unsupported outcomes, names from outside.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <archive.h>
#include <archive_entry.h>

#include <csignal>

#include "testing/SdiTestSupport.h"
#include "libs/svcframework/app/Zel.App._Impl.h"
#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "service/api/ZelSvc.API.Impl.h"
#include "service/sdi/ZelSvc.Modules.SDIViaPec.Impl.h"
#include "service/sdi/_ZelSvc.Modules.SDIViaPec.Impl.Base.h"
#include "service/sdi/tests/fuzz/SdiParserEntry.h"

using namespace ZelSvc::Modules::SDIViaPec;
using namespace ZelSvc::Modules::SDIViaPec::Impl;
namespace fs = std::filesystem;
using MT = TEZelSvcSDIMessageType;

namespace {

// A company Az1 in a workspace of its own, with the invoice the notices are about
// in its Img/Out folder.
struct Company {
    // Declared before app and az, so it exists when the constructor asks for its path and is
    // destroyed after both of them.
    SdiTest::TempDir ws;
    std::shared_ptr<Zel::App::Impl_::TIZelApp> app = std::make_shared<Zel::App::Impl_::TIZelApp>("ZelSvcU");
    ZelSvc::API::IZelSvcAzControllerPtr az;
    // The order matters: the workspace folder is set and Data.ini, which lists company 1 as Prima,
    // is written before the controller is built and asked for company 1. The Az1 folder carries
    // that same number.
    Company() {
        app->SetWorkspaceDir(ws.path.string());
        SdiTest::WriteFile(ws.path / "Res" / "Data.ini", "[Aziende]\n1=Prima\n");
        fs::create_directories(ws.path / "Az1");
        ZelSvc::API::Impl::TRZelSvcControllerParams p;
        p.App = Zel::App::TRZelApp(app);
        p.ModuleLogger = Zel::Logging::Impl::TIZelRootLogger::Create("test")->GetLogger();
        auto ctl = std::make_shared<ZelSvc::API::Impl::TIZelSvcModuleController>(p, nullptr);
        az = ctl->GetAzList()->Get(1);
    }
    // Tests put the invoice a notice refers to here before parsing, because the parser looks for
    // the sent copy in this folder.
    fs::path Out() const { return fs::path(az->GetAzSub("Img")) / "Out"; }
    TRZelSvcSDIParams Params() const {
        TRZelSvcSDIParams p;
        p.Az = az;
        p.SetSdiPec("sdi01@pec.fatturapa.it");
        return p;
    }
};

// The result of one parse. ctx holds a pointer to msg in the same object, so a Parsed must stay
// where it was built; copying or moving it would leave ctx pointing at the old msg.
struct Parsed {
    TRZelSvcSDIRecvMessage msg = TRZelSvcSDIRecvMessage::Create("k");
    TRProcessingContext ctx;
    std::string error, full;
};

// Runs ElaboraFile on data in memory and turns a std::exception into text, so a test can check
// refusals and successes alike. On success error and full stay empty, and whatever was filled in
// before a failure remains readable in msg. The name is passed along because the file extension
// influences how the data is read.
std::unique_ptr<Parsed> ParseFile(const Company& c, const std::string& data, const std::string& name) {
    auto r = std::make_unique<Parsed>();
    r->ctx._params = c.Params();
    // Points into the heap object, whose address does not change when the unique_ptr is returned.
    r->ctx._sdiMsg = &r->msg;
    try {
        ElaboraFile(r->ctx, data, name);
    } catch (const std::exception& e) {
        r->error = e.what();
        r->full = Zel::Core::DescribeException(e, true);
    }
    return r;
}

// A ZIP archive of the given files, as the SdI packs them.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& files) {
    // A fixed output buffer of 1 << 22 = 4,194,304 bytes (4 MiB): the finished archive has to fit
    // in it.
    std::vector<char> buf(1 << 22);
    std::size_t used = 0;
    // Declared after buf and used, so the archive is freed while both, which libarchive writes to,
    // still exist.
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(a.get());
    archive_write_open_memory(a.get(), buf.data(), buf.size(), &used);
    for (const auto& [name, data] : files) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(e.get(), name.c_str());
        // The size has to be in the entry before its header is written, since libarchive accepts
        // no more data for an entry than its header declares.
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(data.size()));
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_write_header(a.get(), e.get());
        archive_write_data(a.get(), data.data(), data.size());
    }
    // Closing writes the ZIP central directory, without which the archive is incomplete, and
    // brings used to its final value; the string may be built only afterwards.
    archive_write_close(a.get());
    return std::string(buf.data(), used);
}

}  // namespace

TEST(SdiParserTest, EverySampleIsClassifiedByItsRootElement) {
    Company c;
    const fs::path std = SdiTest::Standards();
    // The notices among the cases refer to an invoice sent as IT01234567890_11111, so a copy under
    // that name must be in place first. The FPR01 sample lends its content.
    SdiTest::WriteFile(c.Out() / "IT01234567890_11111.xml", SdiTest::ReadFile(std / "fatturapa/samples/IT01234567890_FPR01.xml"));
    // Documents is the number of invoice bodies expected in the message, and payload the expected
    // value of GotPayload.
    struct Case {
        std::string file;
        MT tipo;
        std::size_t documents;
        bool payload;
    };
    // Tipo alone does not tell an invoice from its metadata: the MT row has the same mtFatturaIn
    // as the invoices, but 0 documents and no payload. The other rows cover batches with 2
    // documents, a byte order mark, a windows-1252 encoding, and signed files both binary and
    // Base64.
    const std::vector<Case> cases = {
        {"sdi/samples/IT01234567890_11111_RC_001.xml", MT::mtFatturaOutApprovata, 1, true},
        {"sdi/samples/IT01234567890_11111_NS_001.xml", MT::mtFatturaOutRespinta, 1, true},
        {"sdi/samples/IT01234567890_11111_NE_001.xml", MT::mtFatturaOutPaApprovata, 1, true},
        {"sdi/samples/IT01234567890_12001_MT_001.xml", MT::mtFatturaIn, 0, false},
        {"fatturapa/samples/IT01234567890_FPA01.xml", MT::mtFatturaIn, 1, true},
        {"fatturapa/samples/IT01234567890_FPR03.xml", MT::mtFatturaIn, 2, true},
        {"fatturapa/samples/IT01234567890_FPR03_BOM.xml", MT::mtFatturaIn, 1, true},
        {"fatturapa/samples/IT02182030391_32.windows-1252.xml", MT::mtFatturaIn, 2, true},
        {"fatturapa/samples/IT02182030391_31.xml.p7m", MT::mtFatturaIn, 1, true},
        {"fatturapa/samples/IT02182030391_31.Base64.xml.p7m", MT::mtFatturaIn, 1, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        // The bare file name is passed, without the sample's folder, as a received attachment
        // would carry it.
        auto r = ParseFile(c, SdiTest::ReadFile(std / k.file), fs::path(k.file).filename().string());
        ASSERT_EQ(r->error, "");
        EXPECT_EQ(r->msg.Tipo, k.tipo);
        EXPECT_EQ(r->msg.Documents.size(), k.documents);
        EXPECT_EQ(r->ctx.GotPayload, k.payload);
    }
    // The notice names the invoice the company sent; its parties come from that copy.
    auto rc = ParseFile(c, SdiTest::ReadFile(std / "sdi/samples/IT01234567890_11111_RC_001.xml"), "rc.xml");
    // The notice itself says IT01234567890_11111.xml.p7m; the message keeps the name without the
    // signature extension. The notice was passed in as rc.xml, so this name comes from its
    // content.
    EXPECT_EQ(rc->msg.FatturaFile, "IT01234567890_11111.xml");
    EXPECT_EQ(rc->msg.FatturaIdSdI, "111");
    EXPECT_FALSE(rc->msg.MittentePIva.empty());
    // A signed invoice: the signed file first, then the normalized body and the extracted XML.
    auto p7m = ParseFile(c, SdiTest::ReadFile(std / "fatturapa/samples/IT02182030391_31.xml.p7m"), "IT02182030391_31.xml.p7m");
    // An ASSERT, because the next check indexes the list and must not run on an empty one.
    ASSERT_GE(p7m->msg.Attachments.size(), 3u);
    EXPECT_EQ(p7m->msg.Attachments[0].ContentType, "application/pkcs7-mime");
    EXPECT_EQ(p7m->msg.FatturaFile, "IT02182030391_31.xml");
}

// A notice finds the invoice the company sent, plain or signed: by the name the
// notice carries, with or without ".p7m", and by what the kept copy holds.
TEST(SdiParserTest, ANoticeFindsTheSentInvoiceKeptPlainOrSigned) {
    const fs::path std = SdiTest::Standards();
    const std::string rc = SdiTest::ReadFile(std / "sdi/samples/IT01234567890_11111_RC_001.xml");
    // One search: the name the copy is kept under, the sample that supplies its bytes, the name
    // written in the notice, and the seller's VAT number expected from the copy.
    struct Case {
        std::string kept, sample, named, seller;
    };
    // The rows cross plain and signed names on both sides. In the last three the copy is named
    // after IT01234567890 but holds an invoice of IT02182030391, and the latter is expected: the
    // parties come from the content, not from the file name.
    const std::vector<Case> cases = {
        {"IT01234567890_11111.xml", "IT01234567890_FPR01.xml", "IT01234567890_11111.xml", "IT01234567890"},
        {"IT01234567890_11111.xml", "IT01234567890_FPR01.xml", "IT01234567890_11111.xml.p7m", "IT01234567890"},
        {"IT01234567890_11111.xml.p7m", "IT02182030391_31.xml.p7m", "IT01234567890_11111.xml.p7m", "IT02182030391"},
        {"IT01234567890_11111.xml.p7m", "IT02182030391_31.xml.p7m", "IT01234567890_11111.xml", "IT02182030391"},
        {"IT01234567890_11111.xml.p7m", "IT02182030391_31.Base64.xml.p7m", "IT01234567890_11111.xml.p7m", "IT02182030391"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kept + " " + k.sample + " " + k.named);
        // A new company for each case, so a copy kept by an earlier row under another name cannot
        // satisfy the search.
        Company c;
        SdiTest::WriteFile(c.Out() / k.kept, SdiTest::ReadFile(std / "fatturapa/samples" / k.sample));
        std::string notice = rc;
        // 27 is the length of the name being replaced: 19 characters for IT01234567890_11111, 4
        // for .xml and 4 for .p7m. If the sample stopped containing it, find would give npos and
        // replace would throw std::out_of_range.
        notice.replace(notice.find("IT01234567890_11111.xml.p7m"), 27, k.named);
        auto r = ParseFile(c, notice, "IT01234567890_11111_RC_001.xml");
        ASSERT_EQ(r->full, "");
        // The same for every row: the recorded name has no .p7m, whichever form the notice or the
        // kept copy uses.
        EXPECT_EQ(r->msg.FatturaFile, "IT01234567890_11111.xml");
        ASSERT_EQ(r->msg.Documents.size(), 1u);
        EXPECT_EQ(r->msg.MittentePIva, k.seller);
    }
}

TEST(SdiParserTest, BatchBodiesAreNormalizedApartWithTheSecondBodysParties) {
    Company c;
    auto r = ParseFile(c, SdiTest::ReadFile(SdiTest::Standards() / "fatturapa/samples/IT01234567890_FPR03.xml"),
                       "IT01234567890_FPR03.xml");
    // Guards the indexing below. The number after # counts bodies from 1, so Documents[0] owns #1
    // and Documents[1] owns #2.
    ASSERT_EQ(r->msg.Documents.size(), 2u);
    EXPECT_EQ(r->msg.Documents[0].NormalizedAttachment.FileName, "IT01234567890_FPR03#1.zel.xml");
    EXPECT_EQ(r->msg.Documents[1].NormalizedAttachment.FileName, "IT01234567890_FPR03#2.zel.xml");
    // Newest normalized body first, then the invoice file.
    EXPECT_EQ(r->msg.Attachments[0].FileName, "IT01234567890_FPR03#2.zel.xml");
    EXPECT_EQ(r->msg.Attachments[1].FileName, "IT01234567890_FPR03#1.zel.xml");
    EXPECT_EQ(r->msg.Attachments[2].FileName, "IT01234567890_FPR03.xml");
    // Holds when CanOverwrite is true, that is, when the invoice file may replace an existing one.
    EXPECT_FALSE(r->msg.Attachments[2].CanOverwrite == false);
}

TEST(SdiParserTest, RefusalsCarryTheirMessages) {
    Company c;
    const fs::path std = SdiTest::Standards();
    // The folder holds an invoice numbered 11111, so the notice naming 99999 is refused for lack
    // of a match and not because the folder is empty.
    SdiTest::WriteFile(c.Out() / "IT01234567890_11111.xml", SdiTest::ReadFile(std / "fatturapa/samples/IT01234567890_FPR01.xml"));
    std::string ne = SdiTest::ReadFile(std / "sdi/samples/IT01234567890_11111_NE_001.xml");
    // 11 characters cover the tag <Esito> (7) and the code (4). The untouched sample with EC01 is
    // accepted as mtFatturaOutPaApprovata; changing the code to EC03 is enough to have it refused.
    ne.replace(ne.find("<Esito>EC01"), 11, "<Esito>EC03");
    std::string rcOther = SdiTest::ReadFile(std / "sdi/samples/IT01234567890_11111_RC_001.xml");
    rcOther.replace(rcOther.find("IT01234567890_11111.xml.p7m"), 27, "IT01234567890_99999.xml.p7m");
    // Each entry is the data and its file name, then a fragment that the error description must
    // contain.
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
        {{ne, "ne.xml"}, "Esito SdI/PA non supportato: EC03"},
        {{rcOther, "rc.xml"}, "Corrispondenza documento non trovata: IT01234567890_99999"},
        {{"<!DOCTYPE x [<!ENTITY a \"b\">]><x/>", "dtd.xml"}, "DTD"},
        {{"<Altro/>", "altro.txt"}, "Estensione file (.txt) non supportata"},
        {{"non PKCS#7", "f.xml.p7m"}, "Estrazione con il decoder PKCS#7/puro non riuscita."},
        {{"<p:FatturaElettronicaSemplificata xmlns:p=\"x\"/>", "s.xml"}, "Ciclo di fatturazione semplificata disabilitato"},
    };
    for (const auto& [in, expected] : cases) {
        SCOPED_TRACE(in.second);
        auto r = ParseFile(c, in.first, in.second);
        std::string all = r->full;
        // Stands in for an empty description, so a case that was wrongly accepted fails with a
        // readable message; none of the expected fragments occurs in it.
        if (all.empty()) all = "(nessun errore)";
        // Searches the full description rather than what(), and for a fragment, so text around the
        // message does not matter.
        EXPECT_NE(all.find(expected), std::string::npos) << "[" << all << "]";
    }
}

// The attestation that an invoice could not be delivered, as the SdI sends it: a
// ZIP of the signed attestation and the invoice. The attestation is the message;
// the invoice in the archive is the company's own, not one received.
TEST(SdiParserTest, TheAttestationArchiveIsReadAsItsNotice) {
    Company c;
    const fs::path std = SdiTest::Standards();
    const std::string fattura = SdiTest::ReadFile(std / "fatturapa/samples/IT01234567890_FPR01.xml");
    SdiTest::WriteFile(c.Out() / "IT01234567890_11111.xml", fattura);
    std::string at = SdiTest::ReadFile(std / "sdi/samples/IT01234567890_11111_RC_001.xml");
    // Builds the attestation from the delivery receipt by renaming its elements. Every occurrence
    // of the 16-character word is replaced, so opening and closing tags still match, and the loop
    // ends because the new word does not contain the old one.
    for (std::size_t i; (i = at.find("RicevutaConsegna")) != std::string::npos;)
        at.replace(i, 16, "AttestazioneTrasmissioneFattura");
    const std::string zip = Zip({{"IT01234567890_11111.xml", fattura}, {"IT01234567890_11111_AT_001.xml", at}});
    // The same two files in both orders: the outcome must not depend on which one the archive
    // lists first.
    for (const auto& sequenza : {zip, Zip({{"IT01234567890_11111_AT_001.xml", at}, {"IT01234567890_11111.xml", fattura}})}) {
        auto r = ParseFile(c, sequenza, "IT01234567890_11111_AT_001.zip");
        ASSERT_EQ(r->full, "");
        EXPECT_EQ(r->msg.Tipo, MT::mtFatturaOutApprovataSenzaRecapito);
        EXPECT_EQ(r->msg.Notifica, "AT");
        EXPECT_EQ(r->msg.FatturaFile, "IT01234567890_11111.xml");
        EXPECT_EQ(r->msg.FatturaIdSdI, "111");
        EXPECT_TRUE(r->ctx.GotPayload);
        // The invoice is present twice, in the archive and in the Out folder, yet must count as
        // one document.
        ASSERT_EQ(r->msg.Documents.size(), 1u);
        ASSERT_FALSE(r->msg.Attachments.empty());
        EXPECT_EQ(r->msg.Attachments.front().FileName, "IT01234567890_11111_AT_001.zel.xml");
    }
    // An archive of a supplier's invoice alone is that invoice; one without XML says so.
    auto fi = ParseFile(c, Zip({{"IT01234567890_FPR01.xml", fattura}}), "fatture.zip");
    ASSERT_EQ(fi->full, "");
    EXPECT_EQ(fi->msg.Tipo, MT::mtFatturaIn);
    EXPECT_EQ(fi->msg.Documents.size(), 1u);
    EXPECT_EQ(ParseFile(c, Zip({{"leggimi.txt", "x"}}), "a.zip")->error, "Archivio a.zip senza file XML del SdI.");
    EXPECT_NE(ParseFile(c, "non un archivio", "b.zip")->error.find("Archivio b.zip non leggibile"), std::string::npos);
}

TEST(SdiParserTest, AttachmentNamesKeepOnlyTheirLastComponent) {
    Company c;
    std::string inv = SdiTest::ReadFile(SdiTest::Standards() / "fatturapa/samples/IT01234567890_FPR01.xml");
    // Three names with the same content: one climbing with slashes, one with backslashes, and one
    // plain. The last two both reduce to doc.pdf.
    const std::string allegati =
        "<Allegati><NomeAttachment>../../etc/passwd</NomeAttachment><Attachment>Y2lhbw==</Attachment></Allegati>"
        "<Allegati><NomeAttachment>..\\x\\doc.pdf</NomeAttachment><Attachment>Y2lhbw==</Attachment></Allegati>"
        "<Allegati><NomeAttachment>doc.pdf</NomeAttachment><Attachment>Y2lhbw==</Attachment></Allegati>";
    // Placed just before the first closing body tag, so the attachments belong to body 1; this is
    // where the #1 in the expected names comes from.
    inv.insert(inv.find("</FatturaElettronicaBody>"), allegati);
    auto r = ParseFile(c, inv, "IT01234567890_FPR01.xml");
    ASSERT_EQ(r->error, "");
    std::vector<std::string> names;
    // The content type separates the embedded attachments from the invoice file and its normalized
    // XML. Of the three, passwd and the first doc.pdf remain: equal content under a different name
    // is not a duplicate.
    for (const auto& a : r->msg.Attachments)
        if (a.ContentType == "application/octet-stream") names.push_back(a.FileName);
    // The same name and content a second time is a duplicate, skipped.
    ASSERT_EQ(names.size(), 2u);
    // The stored name is made of a folder for the invoice and body, a folder of 40 hexadecimal
    // digits and the last component of the given name, joined by backslashes.
    EXPECT_EQ(names[0], "IT01234567890_FPR01#1.d\\1e4e888ac66f8dd41e00c5a7ac36a32a9950d271\\passwd");
    EXPECT_NE(names[1].find("\\doc.pdf"), std::string::npos);
    // Dots that climb must be gone from the whole name, not just from its last part.
    EXPECT_EQ(names[1].find(".."), std::string::npos);
}

// Messages nested one inside the other far beyond any certified mail are refused
// before they exhaust the stack (the corpus holds 20,000 levels).
TEST(SdiParserTest, DeepNestingIsRefused) {
    Company c;
    auto r = ParseFile(c, SdiTest::ReadFile(fs::path(ZEL_SDI_TEST_DIR) / "fuzz" / "corpus" / "deep-nesting.eml"), "m.eml");
    // Compared exactly, so a failure for another reason, such as a malformed message, does not
    // pass for the depth limit.
    EXPECT_EQ(r->error, "Messaggio annidato oltre 32 livelli.");
}

// The fuzz target's corpus, replayed in every run.
TEST(SdiParserTest, FuzzCorpusReplaysWithoutCrashing) {
    // Counts the replayed files, so an empty corpus folder fails the test instead of passing with
    // nothing checked.
    int n = 0;
    for (const auto& e : fs::directory_iterator(fs::path(ZEL_SDI_TEST_DIR) / "fuzz" / "corpus")) {
        const std::string data = SdiTest::ReadFile(e.path());
        // No result is checked, since an input may be refused or accepted; what fails here is a
        // crash or an exception that escapes the entry point. The bytes belong to data, which
        // outlives the call.
        SdiParserFuzzOne(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        ++n;
    }
    EXPECT_GT(n, 0);
}

namespace {

// Only what the writer asks of a receive pass: the company.
struct SoloAzienda final : IZelSvcSDIReceiverContext {
    // Filled in by the test before the writer is called; the remaining overrides return neutral
    // values or do nothing, so counters and notifications have no effect.
    TRZelSvcSDIParams p;
    TRZelSvcSDIParams GetSdiParams() const override { return p; }
    std::string GetInjectionDir() const override { return {}; }
    bool GetStaffMode() const override { return false; }
    TEZelSvcSDIReceiverRescanMode GetRescanMode() const override { return TEZelSvcSDIReceiverRescanMode::Disabled; }
    std::string GetActiveFolder() const override { return {}; }
    void IncNSO() override {}
    void IncNonProcessabili() override {}
    void NonImportabile(const std::string&, const std::exception_ptr&) override {}
    void Notifica(TRZelSvcSDIRecvMessage&) override {}
    void ArcPush(const std::string&) override {}
    bool ArcPop(const std::string&) override { return false; }
};

// Every file of the folder with its content, temporaries included.
std::map<std::string, std::string> Contenuto(const fs::path& folder) {
    // Keyed by the path relative to the folder, so two snapshots can be compared with ==.
    // Directories are left out: a new empty subfolder would not show as a difference.
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) m[fs::relative(e.path(), folder).string()] = SdiTest::ReadFile(e.path());
    return m;
}

}  // namespace

// A message's files are put in place together or not at all: refused on opening
// (a file that may not be overwritten) or failing half-way through writing (the
// file-size limit stands for a full disk), nothing new appears, no existing file
// changes or is cut short, and no temporary is left behind.
TEST(SdiWriterTest, ACancelledMultiFileWriteLeavesEveryFileAsItWas) {
    Company c;
    TIZelSvcSDIViaPec module(std::make_shared<TIZelSvcSDI>());
    SoloAzienda ctx;
    ctx.p = c.Params();
    const fs::path folder = c.Out();
    fs::create_directories(folder / "sub");
    SdiTest::WriteFile(folder / "vecchia.xml", "contenuto di prima");
    SdiTest::WriteFile(folder / "sub" / "bloccata.xml", "da non toccare");
    // Taken once both existing files are in place; it is the baseline for each cancelled write and
    // the starting point for the final comparison.
    const auto prima = Contenuto(folder);
    using A = TRZelSvcSDIAttachment;
    // 256 KiB is four times the 64 KiB limit set below, so writing it stops part of the way
    // through.
    const std::string grande(256 * 1024, 'x');
    struct Caso {
        const char* nome;
        std::vector<A> allegati;
        bool limite;  // writes fail beyond 64 KiB
    };
    // In both cases a file that could be written comes before the one that fails, so a writer that
    // put files in place one at a time would already have left a change behind.
    const std::vector<Caso> casi = {
        {"rifiutato all'apertura",
         {A::Create("nuova.xml", "text/xml", "nuovo", true), A::Create("vecchia.xml", "text/xml", "sostituito", true),
          A::Create("sub/bloccata.xml", "text/xml", "altro", false)},
         false},
        {"interrotto in scrittura",
         {A::Create("nuova.xml", "text/xml", "nuovo", true), A::Create("vecchia.xml", "text/xml", grande, true),
          A::Create("sub/altra.xml", "text/xml", "altro", true)},
         true},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        // Starts as true so that false can come only from ScriviAllegati; if the first case threw
        // instead, the check below would fail and print errore.
        bool scritto = true;
        std::string errore;
        rlimit vecchio{};
        ::getrlimit(RLIMIT_FSIZE, &vecchio);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the writer can handle.
        auto segnale = std::signal(SIGXFSZ, SIG_IGN);
        if (caso.limite) {
            // Starts from the old values so that the hard limit is unchanged; lowering just the
            // soft one allows it to be raised again without privileges.
            rlimit r = vecchio;
            r.rlim_cur = 64 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        // The exception is caught here so that the limit and signal handler, which affect the
        // whole process, are restored before anything else is written or checked.
        try {
            scritto = module.ScriviAllegati(ctx, folder.string(), caso.allegati);
        } catch (const std::exception& e) {
            errore = e.what();
        }
        ::setrlimit(RLIMIT_FSIZE, &vecchio);
        std::signal(SIGXFSZ, segnale);
        // The two failures are reported differently: an interrupted write throws, while a file
        // that may not be overwritten makes the call return false.
        if (caso.limite)
            EXPECT_NE(errore, "");
        else
            EXPECT_FALSE(scritto) << errore;
        EXPECT_EQ(Contenuto(folder), prima);
    }
    // The same files with nothing in the way are all put in place.
    ASSERT_TRUE(module.ScriviAllegati(ctx, folder.string(), casi[1].allegati));
    // The attachments are those of the interrupted case, now without the limit. Starting from
    // prima also checks that sub/bloccata.xml, which is not among them, keeps its content.
    auto dopo = prima;
    dopo["nuova.xml"] = "nuovo";
    dopo["vecchia.xml"] = grande;
    dopo["sub/altra.xml"] = "altro";
    EXPECT_EQ(Contenuto(folder), dopo);
}
