// The operation state file "OperationControl.sav" as the program reads it at
// its start: the input's first byte chooses whether the rest is the file as
// it stands (any length) or fitted to the record's size (cut or filled with
// zeros), so that most inputs reach every field. What was read is saved
// again and read back by a second reader; the second save must give the
// same bytes, or a value the program accepted would change from one run to
// the next.
#include "fuzz/support/FuzzEnvironment.h"
#include "fuzz/support/FuzzInput.h"

#include "sounder/OperationControl.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzEnvironment& environment = CFuzzEnvironment::Get();
    environment.ForgetMessageBoxes();
    CFuzzInput in(data, size);
    const bool fitted = (in.Byte() & 1) == 0;
    const std::string_view rest = in.Rest();
    std::string file(rest);
    if (fitted)
        file.resize(COperationControl::kRecordSize, '\0');

    const std::string folder = environment.Folder();
    COperationControl first;
    first.SetSerializePath(folder);
    const std::string name = first.GetStateFileName();
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
    first.ReadState();
    first.WriteState();
    const std::vector<unsigned char> saved = ReadFile(name);
    if (saved.size() != COperationControl::kRecordSize)
        std::abort();

    COperationControl second;
    second.SetSerializePath(folder);
    second.ReadState();
    if (COperationControl::BuildRecord(second.NormalBlock()) != saved)
        std::abort();
    return 0;
}
