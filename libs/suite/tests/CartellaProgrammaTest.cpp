/*
 * Steers CartellaProgramma through environment variables alone and checks which folder it picks.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "libs/suite/U_CartellaProgramma.h"

using namespace zelvora;

TEST(CartellaProgramma, ConfigurataOQuellaDeiDatiDellUtente) {
    ::unsetenv("ZELVORA_DIR");
    ::setenv("XDG_DATA_HOME", "/home/prova/.dati", 1);
    EXPECT_EQ(CartellaProgramma(), "/home/prova/.dati/zelvora/");  // the executable's folder holds no settings
    ::setenv("ZELVORA_DIR", "/opt/zelvora", 1);
    // The variable has no final '/'; CartellaProgramma adds it.
    EXPECT_EQ(CartellaProgramma(), "/opt/zelvora/");
    ::setenv("ZELVORA_DIR", "relativa", 1);
    // A relative ZELVORA_DIR is passed over and the user's data folder is used, as if the variable
    // were unset.
    EXPECT_EQ(CartellaProgramma(), "/home/prova/.dati/zelvora/");
    ::unsetenv("ZELVORA_DIR");
    ::unsetenv("XDG_DATA_HOME");
}
