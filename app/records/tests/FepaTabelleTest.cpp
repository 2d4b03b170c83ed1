// The e-invoice code tables of a new company hold exactly the codes the
// official FatturaPA schema enumerates.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/core/Text.h"

#include "app/records/U_FEPA_TABELLE.h"
#include "app/records/testing/Fixture.h"

namespace zelvora::test {
namespace {

// The enumeration values of a named simple type of the schema.
std::set<std::string> Enumerazione(const std::string& xsd, const std::string& tipo) {
    std::set<std::string> v;
    xmlDocPtr doc = xmlReadFile(xsd.c_str(), nullptr, XML_PARSE_NONET);
    // An unreadable schema gives an empty set, which the test must reject before comparing.
    if (!doc) return v;
    auto nome = [](xmlNodePtr n, const char* a) {
        xmlChar* x = xmlGetProp(n, reinterpret_cast<const xmlChar*>(a));
        // xmlGetProp returns an allocated copy, or null when the attribute is missing. The text is
        // copied into s before the release, and a missing attribute reads as empty.
        std::string s = x ? reinterpret_cast<const char*>(x) : "";
        xmlFree(x);
        return s;
    };
    // A std::function because the lambda calls itself. The loop walks the siblings and the
    // recursion the children, with the flag telling whether an ancestor is the wanted type.
    std::function<void(xmlNodePtr, bool)> visita = [&](xmlNodePtr n, bool dentro) {
        for (xmlNodePtr c = n; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            // libxml2 keeps the namespace prefix apart from the name, so xs:simpleType is compared
            // here as "simpleType".
            const std::string el = reinterpret_cast<const char*>(c->name);
            // The flag goes down to the children alone, so enumerations of the next simple type
            // are not collected.
            const bool qui = dentro || (el == "simpleType" && nome(c, "name") == tipo);
            if (qui && el == "enumeration") v.insert(nome(c, "value"));
            visita(c->children, qui);
        }
    };
    visita(xmlDocGetRootElement(doc), false);
    xmlFreeDoc(doc);
    return v;
}

std::set<std::string> Codici(zel::db::Dataset& ds, const char* campo) {
    std::set<std::string> v;
    // Trimming makes a code padded with blanks equal to the schema's. The loop leaves the dataset
    // at its end, so a later reader must call First again.
    for (ds.First(); !ds.Eof(); ds.Next()) v.insert(zel::Trim(ds.FieldByName(campo).AsString()));
    return v;
}

// The public standards sit in shared/standards beside the project (a worktree
// may be one folder deeper): the nearest such folder above this one.
std::filesystem::path CartellaStandard() {
    // The environment variable wins, then the nearest folder going up, then the path fixed at
    // build time.
    if (const char* e = std::getenv("ZEL_STANDARDS_DIR")) return e;
    // The root is its own parent, which is what ends the climb when no folder matches.
    for (std::filesystem::path p = ZEL_TEST_DATA_DIR; !p.empty() && p != p.parent_path(); p = p.parent_path())
        if (std::filesystem::exists(p / "shared" / "standards")) return p / "shared" / "standards";
    return ZEL_STANDARDS_DIR;
}

using FepaTabelleTest = RecordTest;

TEST_F(FepaTabelleTest, CodeTablesHoldExactlyTheSchemasCodeLists) {
    const std::string xsd = (CartellaStandard() / "fatturapa/xsd/Schema_VFPA12_v1.2.4.xsd").string();
    TFEPA_TABELLE t(amb);
    t.ApriFEPA();
    const struct {
        zel::db::Dataset* ds;
        const char* campo;
        const char* tipo;
    } liste[] = {
        {&t.FEPA_REGIME_FISCALE, "COD_RF", "RegimeFiscaleType"},
        {&t.FEPA_TIPO_DOCUMENTO, "COD_TD", "TipoDocumentoType"},
        {&t.FEPA_TIPO_CASSA, "COD_TC", "TipoCassaType"},
        {&t.FEPA_NATURA_IVA, "COD_NI", "NaturaType"},
        {&t.FEPA_MODALITA_PAGAMENTO, "COD_MP", "ModalitaPagamentoType"},
        {&t.FEPA_CAUS_PAGAMENTO_RITENUTA, "PR", "CausalePagamentoType"},
    };
    for (const auto& l : liste) {
        const std::set<std::string> ufficiali = Enumerazione(xsd, l.tipo);
        // Without this stop a schema that wasn't found would match an empty table and the test
        // would pass on nothing.
        ASSERT_FALSE(ufficiali.empty()) << l.tipo;
        // Comparing whole sets catches both a code the table lacks and one the schema doesn't
        // have.
        EXPECT_EQ(Codici(*l.ds, l.campo), ufficiali) << l.tipo;
    }
    // Codici left this dataset at its end, hence the return to the first row. Its description
    // starts with the code itself, seven characters with the separator.
    t.FEPA_TIPO_DOCUMENTO.First();
    EXPECT_EQ(t.FEPA_TIPO_DOCUMENTO.FieldByName("DES").AsString().substr(0, 7), "TD01 - ");
    EXPECT_EQ(TFEPA_TABELLE::TipoOrdinePA().size(), 3u);
}

}  // namespace
}  // namespace zelvora::test
