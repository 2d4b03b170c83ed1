#pragma once
// A resource built into the program (the viewer's default stylesheet "fe.xsl"),
// copied out for one use and overwritten with random bytes when released.
#include <string>
#include <vector>

namespace zelvora {

class TTZelSvcResource {
public:
    // Raises std::invalid_argument for a name the program does not hold.
    explicit TTZelSvcResource(const std::string& nome);
    ~TTZelSvcResource();
    TTZelSvcResource(const TTZelSvcResource&) = delete;
    TTZelSvcResource& operator=(const TTZelSvcResource&) = delete;
    const std::vector<unsigned char>& AsBytes() const { return _bytes; }

    // The overwrite of the destructor, on its own (for the holder's users and tests).
    static void Cancella(std::vector<unsigned char>& byte);

private:
    std::vector<unsigned char> _bytes;
};

}  // namespace zelvora
