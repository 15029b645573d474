// Arbitrary bytes as a proposed account: a damaged answer is refused or stored, never a crash,
// and a stored account's text reads back through the one layout.
#include <cstddef>
#include <cstdint>

#include "brain/account_writing_request.hpp"
#include "worklog/account_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    std::optional<ProposedAccount> proposal;
    try {
        proposal = JsonReader(parseJson(std::string_view(reinterpret_cast<const char*>(data), size)))
                       .read<ProposedAccount>();
    } catch (const DecodingError&) {
        return 0;
    }
    const Date now{1'700'000'000};
    const AccountWritingRequest request{AccountTier::day, AccountWindowInput{now, now, "", {"a", "b", "c"}, {}}};
    try {
        const Account account = Accounts::account(proposal, request, now, "id");
        Accounts::openAtEnd(account);
        Accounts::openAtEndSection(account);
        Accounts::titleLine(account);
    } catch (const AccountValidationError&) {
    }
    return 0;
}
