// The modules' start-up state set up, in the fixed order, before the start-up sequence.
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include "app/core/U_Inizializzazione.h"
#include "app/main/windows/ModuliAvvio.h"

namespace {

using namespace zelvora;

TEST(ModuliAvvio, IModuliDelProgrammaSiInizializzanoNellOrdineFissoUnaVolta) {
    RegistraModuliProgramma();
    char nome[16] = {};
    {
        TInizializzazione moduli;
        EXPECT_EQ(moduli.Eseguiti(),
                  (std::vector<std::string>{"ZelXDK.Threading.Internals", "ZelXDK.Logging", "ZelXDK.Threading.Processes",
                                            "ZelXDK.Runtime.Diagnostics"}));
        ASSERT_EQ(::pthread_getname_np(::pthread_self(), nome, sizeof nome), 0);
        EXPECT_STREQ(nome, "Main");
        TInizializzazione ancora;  // once per run
        EXPECT_TRUE(ancora.Eseguiti().empty());
    }
}

}  // namespace
