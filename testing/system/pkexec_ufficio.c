/* The administrator's "yes" of the office network test, in place of pkexec:
 * pkexec asks polkitd over the system bus, which the test's namespaces do not
 * have (nor a desktop whose agent would take the administrator's password). Like
 * pkexec it starts, as root and with a clean environment holding PKEXEC_UID, only
 * a program that a polkit action of /usr/share/polkit-1/actions names by its path
 * (the installed ZelAdmin); anything else is refused with pkexec's code 127. The
 * test installs it setuid root, executable by the server user's group only.
 *   usage: pkexec PROGRAM [ARGUMENT...]                                          */
#define _GNU_SOURCE
#include <dirent.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char azioni[] = "/usr/share/polkit-1/actions";

/* Whether a .policy file of the actions folder annotates `programma` as its exec.path. */
static int autorizzato(const char* programma) {
    char cercato[4096];
    if (snprintf(cercato, sizeof cercato, "\"org.freedesktop.policykit.exec.path\">%s</annotate>", programma) >=
        (int)sizeof cercato)
        return 0;
    DIR* d = opendir(azioni);
    if (!d) return 0;
    int trovato = 0;
    for (struct dirent* e; !trovato && (e = readdir(d));) {
        const size_t n = strlen(e->d_name);
        if (n < 8 || strcmp(e->d_name + n - 7, ".policy") != 0) continue;
        char percorso[4096];
        snprintf(percorso, sizeof percorso, "%s/%s", azioni, e->d_name);
        FILE* f = fopen(percorso, "r");
        if (!f) continue;
        static char testo[1 << 20];
        const size_t letti = fread(testo, 1, sizeof testo - 1, f);
        fclose(f);
        testo[letti] = '\0';
        trovato = strstr(testo, cercato) != NULL;
    }
    closedir(d);
    return trovato;
}

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] != '/') {
        fprintf(stderr, "pkexec: indicare il percorso assoluto del programma\n");
        return 127;
    }
    if (!autorizzato(argv[1])) {
        fprintf(stderr, "pkexec: nessuna azione polkit per %s: non autorizzato\n", argv[1]);
        return 127;
    }
    char uid[32];
    snprintf(uid, sizeof uid, "%u", (unsigned)getuid());
    const char* lingua = getenv("LANG");
    char lang[256] = "LANG=C.UTF-8";
    if (lingua && strlen(lingua) < sizeof lang - 6) snprintf(lang, sizeof lang, "LANG=%s", lingua);
    char pkexecUid[64];
    snprintf(pkexecUid, sizeof pkexecUid, "PKEXEC_UID=%s", uid);
    char* ambiente[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "USER=root", "LOGNAME=root",
                        "SHELL=/bin/sh", lang, pkexecUid, NULL};
    if (setgroups(0, NULL) != 0 || setgid(0) != 0 || setuid(0) != 0) {
        perror("pkexec: non eseguibile come root");
        return 127;
    }
    execve(argv[1], argv + 1, ambiente);
    perror("pkexec");
    return 127;
}
