#pragma once
// The post-connect sequence's steps that the administration owns (the schema
// upgrade, the balance-sheet layout, the user service's settings file). The
// administration stands above the core: the sequence reaches it through this
// interface, and the program hands it the administration's implementation at start.
#include <memory>
#include <stdexcept>

namespace zel::db {
class Connection;
}

namespace zelvora {

class TSQLConnection;
class TVarGlob;

// A company database of a version above the program's: this program does not
// know its schema, so nothing may run on it. what() is the text the user reads.
class EDatabasePiuRecente : public std::runtime_error {
public:
    EDatabasePiuRecente(int versioneDb, int versioneProgramma);
    int VersioneDb;
    int VersioneProgramma;
};

class IAggiornamentoSchema {
public:
    virtual ~IAggiornamentoSchema() = default;
    // Step 1: every database of the company brought to the program's version, the
    // main connection `dati` first. Raises EDatabasePiuRecente before writing anything.
    virtual void AggiornaDatabase(TSQLConnection& dati, const TVarGlob& g) = 0;
    // The schema version the database holds (step 1 compares it before and after the climb).
    virtual int VersioneDb(zel::db::Connection& conn) = 0;
    // Step 3: the balance-sheet layout rebuilt when it is not the program's; true when rebuilt.
    virtual bool ControllaBil(zel::db::Connection& conn) = 0;
    // Step 20: the user service's settings file for the workstation's login and role.
    virtual void ScriviIniServizio(const TVarGlob& g) = 0;
};
using IAggiornamentoSchemaPtr = std::shared_ptr<IAggiornamentoSchema>;

}  // namespace zelvora
