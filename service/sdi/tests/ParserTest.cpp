// The parser over the SdI's own samples and invoices.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "service/sdi/ZelSvc.Modules.SDIViaPec.Impl.h"

using namespace ZelSvc::Modules::SDIViaPec;
using namespace ZelSvc::Modules::SDIViaPec::Impl;

namespace {
std::string Read(const std::string& rel) {
    std::ifstream in(std::string(ZEL_STANDARDS_DIR) + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(SdiParserTest, BatchInvoiceGivesOneDocumentPerBody) {
    auto msg = TRZelSvcSDIRecvMessage::Create("k");
    TRProcessingContext ctx;
    ctx._sdiMsg = &msg;
    ElaboraXml(ctx, Read("fatturapa/samples/IT01234567890_FPR02.xml"), false, "IT01234567890_FPR02.xml");
    EXPECT_TRUE(ctx.GotPayload);
    EXPECT_EQ(msg.Tipo, TEZelSvcSDIMessageType::mtFatturaIn);
    ASSERT_EQ(msg.Documents.size(), 2u);
    EXPECT_NE(msg.Documents[0].NormalizedAttachment.FileName, msg.Documents[1].NormalizedAttachment.FileName);
}
