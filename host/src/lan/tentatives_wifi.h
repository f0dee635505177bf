#pragma once
// Guessing limits of the LAN server: wrong PINs and wrong invitation codes, by peer address and
// beyond it. Functions over the records of `EtatPartageWifi`; the caller holds the state lock.
#include <cstdint>
#include <optional>
#include <string>

#include "lan/wifi_runtime.h"

namespace kestro {

// How long a guess must still wait under the budget, in ms; nothing when it may come now. A clock
// set back is caught up with here: the budget is never more than a full burst ahead.
std::optional<std::uint64_t> attente_rythme(EspacementCodes& espacement, const RythmeEssais& rythme,
                                            std::uint64_t maintenant);
// Counts one guess against the budget.
void noter_essai_rythme(EspacementCodes& espacement, const RythmeEssais& rythme, std::uint64_t maintenant);

// Sign-in: the refusal while this address may not try a PIN for this account (nothing is compared
// then, the right PIN neither), and the bookkeeping of a wrong and of a right one. Counted by
// address, and within it by account: a right PIN clears that account's count only.
std::optional<std::string> refus_essai_pin(EtatPartageWifi& etat, const std::string& adresse,
                                           const std::string& cle_compte, std::uint64_t maintenant);
void noter_pin_faux(EtatPartageWifi& etat, const std::string& adresse, const std::string& cle_compte,
                    std::uint64_t maintenant);
void noter_pin_juste(EtatPartageWifi& etat, const std::string& adresse, const std::string& cle_compte);

// Join route: the refusal while this address may not try a code now, and a code that matches no
// invitation.
std::optional<std::string> refus_essai_code(EtatPartageWifi& etat, const std::string& adresse, std::uint64_t maintenant);
void noter_code_faux(EtatPartageWifi& etat, const std::string& adresse, std::uint64_t maintenant);

// Discovery: whether a datagram's code may be compared now, and one that matched no invitation.
bool essai_code_sonde_permis(EtatPartageWifi& etat, std::uint64_t maintenant);
void noter_code_faux_sonde(EtatPartageWifi& etat, std::uint64_t maintenant);

}  // namespace kestro
