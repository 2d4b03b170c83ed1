// Renaming VAT registers and moving them to and from the special ones, on a
// copy of the template company.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/records/testing/Fixture.h"
#include "app/vat/U_NomeRegistriIva.h"
#include "platform/db/Transaction.h"

namespace {

// Checks renames and type changes of VAT registers by writing through SalvaRegistroIva and then
// reading the table back. Salva runs one change inside a unit of work and hands back either
// nothing, for a saved change, or the refusal text. Lista returns the keys that CaricaRegistriIva
// gives for one type. Both work on the fixture's dati, so changes made earlier in a test are still
// in force for its later steps, while each test starts again from SetUp.
class NomeRegistriIva : public zelvora::test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The program refuses to touch register 21, which the template does not ship: the firm's own.
        Esegui({"INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO) VALUES (21, 'Bloccato', 2)"});
    }
    std::optional<std::string> Salva(int id, const std::string& nome, int tipo) {
        std::optional<std::string> r;
        // The lambda returns nothing, so the outcome leaves the unit of work through r, captured
        // by reference.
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
    // The cases share one database and depend on their order. The sixth turns register 2 into type
    // 1, which is the state from which the seventh is refused type 5; the eighth starts from the
    // type 5 that the third gave register 1.
    struct Caso {
        int id;
        const char* nome;
        int tipo;
        const char* rifiuto;  // nullptr: saved
        const char* nomeDopo;
        int tipoDopo;
    };
    // The template's sales (1), purchases (2) and receipts (3) registers, in turn.
    const Caso casi[] = {
        {21, "Nuovo", 2, "Questo registro iva non è modificabile.", "Bloccato", 2},
        {1, "Vendite 'estero'", 2, nullptr, "Vendite 'estero'", 2},
        {1, "Vendite speciali", 5, nullptr, "Vendite speciali", 5},
        {3, "Registro dei corrispettivi", 5, nullptr, "Registro dei corrispettivi", 5},
        {3, "Registro dei corrispettivi", 3, nullptr, "Registro dei corrispettivi", 3},
        {2, "Acquisti nuovi", 1, nullptr, "Acquisti nuovi", 1},
        {2, "Acquisti nuovi", 5, "Il tipo di questo registro iva non è modificabile.", "Acquisti nuovi", 1},
        {1, "Vendite speciali", 1, "Il tipo di questo registro iva non è modificabile.", "Vendite speciali", 5},
        {1, "  ", 5, "Il nome del registro iva è obbligatorio.", "Vendite speciali", 5},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.nome + " " + std::to_string(c.tipo));
        const std::optional<std::string> r = Salva(c.id, c.nome, c.tipo);
        EXPECT_EQ(r.value_or(""), c.rifiuto ? c.rifiuto : "");
        const std::string id = std::to_string(c.id);
        // Read back after refusals too: a refused change must leave both the name and the type of
        // the previous state.
        EXPECT_EQ(Testo("SELECT REGISTRO FROM REGISTRI_IVA WHERE ID_REG = " + id), c.nomeDopo);
        EXPECT_EQ(Intero("SELECT TIPO FROM REGISTRI_IVA WHERE ID_REG = " + id), c.tipoDopo);
    }
}

TEST_F(NomeRegistriIva, AMovedRegisterLeavesItsKindsList) {
    const auto ha = [](const std::vector<std::int64_t>& v, std::int64_t id) {
        return std::find(v.begin(), v.end(), id) != v.end();
    };
    // Establishes that register 3 starts in the list of type 3, without which its absence after
    // the move would prove nothing.
    EXPECT_TRUE(ha(Lista(3), 3));
    ASSERT_EQ(Salva(3, "Registro dei corrispettivi", 5), std::nullopt);
    EXPECT_FALSE(ha(Lista(3), 3));
    EXPECT_TRUE(ha(Lista(5), 3));
    // Listed by key, not in the order they were moved.
    ASSERT_EQ(Salva(1, "Registro IVA vendite", 5), std::nullopt);
    // Comparing the whole list also shows that type 5 holds no register besides the two moved
    // here.
    EXPECT_EQ(Lista(5), (std::vector<std::int64_t>{1, 3}));
}

}  // namespace
