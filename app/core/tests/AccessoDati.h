#pragma once
// An installation in a temporary folder with company 1 holding real databases
// copied from the template company Az0: "Dati" and "Anno1" (more on request), the settings
// object on it and the main connection configured for the embedded engine.
// Warnings and plain messages are recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "testing/TempDir.h"

namespace zelvora::test {

class AccessoDati : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the company database into folder `cartella` of company 1.
    void CreaArchivio(TCartellaDati cartella);
    std::string FileDb(TCartellaDati cartella) const;
    // Runs statements on the database of a folder, committed.
    void Esegui(const std::string& sql, TCartellaDati cartella = cdDati);
    void ImpostaVarie(int id, const std::string& valore, TCartellaDati cartella = cdDati);
    // VARIE (or another column) of an APP row; "<NULL>" for NULL.
    std::string Varie(int id, TCartellaDati cartella = cdDati, const std::string& colonna = "VARIE");
    int Intero(const std::string& sql, TCartellaDati cartella = cdDati);

    zel::testing::TempDir dir;
    std::unique_ptr<TVarGlob> g;
    TSQLConnection dati;
    TAmbienteDati amb;
    std::vector<std::string> avvisi, messaggi;
};

}  // namespace zelvora::test
