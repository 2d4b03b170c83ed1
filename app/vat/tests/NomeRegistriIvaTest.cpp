// Renaming VAT registers and moving them to and from the special ones, on a
// copy of the template company.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/records/testing/Fixture.h"
#include "app/vat/U_NomeRegistriIva.h"
#include "platform/db/Transaction.h"

namespace {

class NomeRegistriIva : public zelvora::test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({"UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO) VALUES (21, 'Bloccato', 2) MATCHING (ID_REG)",
                "UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO) VALUES (91, 'Vendite N', 2) MATCHING (ID_REG)",
                "UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO) VALUES (92, 'Acquisti N', 1) MATCHING (ID_REG)",
                "UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO) VALUES (93, 'Corrispettivi N', 3) MATCHING (ID_REG)",
                "UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO) VALUES (94, 'Speciale N', 5) MATCHING (ID_REG)"});
    }
    std::optional<std::string> Salva(int id, const std::string& nome, int tipo) {
        std::optional<std::string> r;
        zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { r = zelvora::SalvaRegistroIva(tr, id, nome, tipo); });
        return r;
    }
    std::vector<std::int64_t> Lista(int tipo) {
        std::vector<std::int64_t> ids;
        zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Dataset d = zelvora::CaricaRegistriIva(tr, tipo);
            for (d.First(); !d.Eof(); d.Next()) ids.push_back(d.FieldByName("ID_REG").AsLargeInt());
        });
        return ids;
    }
};

TEST_F(NomeRegistriIva, SavesOrRefusesEachChange) {
    struct Caso {
        int id;
        const char* nome;
        int tipo;
        const char* rifiuto;  // nullptr: saved
        const char* nomeDopo;
        int tipoDopo;
    };
    const Caso casi[] = {
        {21, "Nuovo", 2, "Questo registro iva non è modificabile.", "Bloccato", 2},
        {91, "Vendite 'estero'", 2, nullptr, "Vendite 'estero'", 2},
        {91, "Vendite speciali", 5, nullptr, "Vendite speciali", 5},
        {93, "Corrispettivi N", 5, nullptr, "Corrispettivi N", 5},
        {94, "Speciale N", 3, nullptr, "Speciale N", 3},
        {92, "Acquisti nuovi", 1, nullptr, "Acquisti nuovi", 1},
        {92, "Acquisti nuovi", 5, "Il tipo di questo registro iva non è modificabile.", "Acquisti nuovi", 1},
        {94, "Speciale N", 1, "Il tipo di questo registro iva non è modificabile.", "Speciale N", 3},
        {91, "  ", 5, "Il nome del registro iva è obbligatorio.", "Vendite speciali", 5},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.nome + " " + std::to_string(c.tipo));
        const std::optional<std::string> r = Salva(c.id, c.nome, c.tipo);
        EXPECT_EQ(r.value_or(""), c.rifiuto ? c.rifiuto : "");
        const std::string id = std::to_string(c.id);
        EXPECT_EQ(Testo("SELECT REGISTRO FROM REGISTRI_IVA WHERE ID_REG = " + id), c.nomeDopo);
        EXPECT_EQ(Intero("SELECT TIPO FROM REGISTRI_IVA WHERE ID_REG = " + id), c.tipoDopo);
    }
}

TEST_F(NomeRegistriIva, AMovedRegisterLeavesItsKindsList) {
    const auto ha = [](const std::vector<std::int64_t>& v, std::int64_t id) {
        return std::find(v.begin(), v.end(), id) != v.end();
    };
    EXPECT_TRUE(ha(Lista(3), 93));
    ASSERT_EQ(Salva(93, "Corrispettivi N", 5), std::nullopt);
    EXPECT_FALSE(ha(Lista(3), 93));
    EXPECT_TRUE(ha(Lista(5), 93));
    const std::vector<std::int64_t> speciali = Lista(5);
    EXPECT_TRUE(std::is_sorted(speciali.begin(), speciali.end()));
}

}  // namespace
