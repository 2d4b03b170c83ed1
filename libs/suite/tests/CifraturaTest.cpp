/*
 * Checks the settings cipher against a fixed vector, over several text lengths and with input it
 * cannot represent or decode, then checks how the pass phrases are read from an ini file.
 */
#include <gtest/gtest.h>

#include "libs/suite/U_GlobaliAzienda.h"

using namespace zelvora;

TEST(Cifratura, VettoreNotoDegliAltriProgrammi) {
    // Eight bytes of text give eight cipher bytes and so 4 * ((8 + 2) / 3) = 12 Base64 characters.
    // A change in this result means that values already stored can no longer be read.
    EXPECT_EQ(CifraTesto("Segreto1", "lantermusk"), "7VMjYokK5oI=");
    EXPECT_EQ(DecifraTesto("7VMjYokK5oI=", "lantermusk"), "Segreto1");
}

#include "platform/ini/IniFile.h"
#include "testing/TempDir.h"

TEST(Cifratura, LunghezzaDeterminismoEFrasi) {
    EXPECT_EQ(CifraTesto("", "lantermusk"), "");
    EXPECT_EQ(DecifraTesto("", "lantermusk"), "");
    for (std::size_t n : {1u, 2u, 3u, 4u, 20u}) {
        const std::string chiaro(n, 'x');
        const std::string c = CifraTesto(chiaro, "tamburellovino");
        // Integer division gives the padded Base64 length: 4 characters for n = 1, 2 and 3, 8 for
        // n = 4 and 28 for n = 20.
        EXPECT_EQ(c.size(), 4 * ((n + 2) / 3)) << n;
        EXPECT_EQ(c, CifraTesto(chiaro, "tamburellovino"));
        // With n = 1 there is a single cipher byte, so another letter or phrase could collide by
        // chance and fail this check.
        EXPECT_NE(c, CifraTesto(chiaro, "lantermusk"));
        EXPECT_EQ(DecifraTesto(c, "tamburellovino"), chiaro);
        const std::string sbagliato = DecifraTesto(c, "lantermusk");
        EXPECT_NE(sbagliato, chiaro);
    }
}

TEST(Cifratura, CodePageEBase64Tollerante) {
    // è is in the single-byte code page and survives; € too; a CJK character does not.
    EXPECT_EQ(DecifraTesto(CifraTesto("caffè 5€", "k"), "k"), "caffè 5€");
    // The bytes E4 B8 AD are one UTF-8 character, so they become one '?' and not three.
    EXPECT_EQ(DecifraTesto(CifraTesto("a\xE4\xB8\xAD", "k"), "k"), "a?");
    // characters after the last complete group are ignored
    EXPECT_EQ(DecifraTesto("7VMjYokK5oI=xy", "lantermusk"), "Segreto1");
    // not Base64 at all: no error, meaningless bytes
    EXPECT_NO_THROW(DecifraTesto("!!!!", "lantermusk"));
}

TEST(Cifratura, FrasiDalleImpostazioni) {
    zel::testing::TempDir dir;
    zel::ini::TIniFile ini(dir.File("Zelvora.ini"));
    // Nothing has been written to the ini file yet, so each phrase comes from its default.
    TChiaviCifratura predefinite = TChiaviCifratura::Leggi(ini);
    EXPECT_EQ(predefinite.Ini, "lantermusk");
    EXPECT_EQ(predefinite.DataIni, "tamburellovino");
    EXPECT_EQ(predefinite.Azienda, "Wq7TnB2xLm9RvKc4PaZ");
    EXPECT_EQ(predefinite.Pec, "k9#Tw!pZ2@rQv8$Lm^Yd5&Hn");
    EXPECT_EQ(predefinite.ServizioDb, "Pw4nRb8qLe");
    ini.WriteString("Cifratura", "Ini", "altra");
    // Leggi returns a separate copy, so it has to be called again to see the new value.
    EXPECT_EQ(TChiaviCifratura::Leggi(ini).Ini, "altra");
    EXPECT_EQ(TChiaviCifratura::Leggi(ini).DataIni, "tamburellovino");
}
