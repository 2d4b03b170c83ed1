/*
 * Gives the record tests a company to work on and plain ways to inspect it. SetUp points the
 * connection at the company's database and hands it to the environment, whose callbacks append
 * texts to vectors the tests can count. A test prepares rows with Esegui, runs record code with
 * amb, then reads the stored result back with Intero, Valuta or Testo.
 */
#pragma once
// A copy of the template company with the main connection of the records on it;
// warnings and save messages are recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "testing/CompanyTemplate.h"

namespace zelvora::test {

class RecordTest : public zel::testing::CompanyTest {
protected:
    void SetUp() override {
        // The base must run first: Company() supplies the parameters read on the next line.
        CompanyTest::SetUp();
        const zel::db::ConnectionParams p = Company().Params(0);
        dati.SetDatabase(p.database);
        dati.SetUser_Name(p.user);
        dati.SetPassword(p.password);
        amb.Dati = &dati;
        amb.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        amb.Messaggio = [this](const std::string& t) { messaggi.push_back(t); };
        amb.Debug = [this](const std::string& t) { debug.push_back(t); };
        amb.BmpDir = "/img/";
    }
    void TearDown() override {
        // The connection closes before the base takes its turn, the reverse of SetUp.
        dati.Close();
        CompanyTest::TearDown();
    }
    // Statements committed together on the main connection.
    void Esegui(const std::vector<std::string>& sql) {
        // A statement that throws leaves before Commit, so the list is not committed in part.
        TTransazioneDati t(dati);
        for (const std::string& s : sql) t.Tr().Execute(s);
        t.Commit();
    }
    // No row and a null both give 0, so count rows when the difference matters.
    std::int64_t Intero(const std::string& sql) {
        std::int64_t v = 0;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next() && !st.IsNull(0)) v = st.GetInt64(0);
        });
        return v;
    }
    zel::Currency Valuta(const std::string& sql) {
        zel::Currency v;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next() && !st.IsNull(0)) v = st.GetCurrency(0);
        });
        return v;
    }
    std::string Testo(const std::string& sql) {
        std::string v;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next() && !st.IsNull(0)) v = st.GetString(0);
        });
        return v;
    }

    TSQLConnection dati;
    TAmbienteRecord amb;
    std::vector<std::string> avvisi, messaggi, debug;
};

// The template's rows the tests take.
inline constexpr int kIva22 = 7;          // "Iva 22%"
inline constexpr int kIva10 = 8;          // "Iva 10%"
inline constexpr int kNomeDdt = 1;        // "DDT", series 4
inline constexpr int kNomeFattura = 10;   // "Fattura", series 2 "Fatture", causal 1

inline zel::Currency C(const char* s) { return zel::Currency::Parse(s); }

}  // namespace zelvora::test
