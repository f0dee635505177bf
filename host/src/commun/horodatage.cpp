/*
 * Formats milliseconds since the Unix epoch as a UTC ISO 8601 stamp, deriving the date from the
 * day count by civil-calendar arithmetic and the time from the remainder.
 */
#include "commun/horodatage.h"

#include <cstdio>

namespace kestro {

std::string horodatage_iso_ms(std::uint64_t epoque_ms) {
  // Days and milliseconds within the day; the input is unsigned, so only dates from 1970 on arise.
  const std::uint64_t jours = epoque_ms / 86400000;
  const std::uint64_t reste = epoque_ms % 86400000;
  // Civil date from a day count (proleptic Gregorian calendar).
  const std::int64_t z = static_cast<std::int64_t>(jours) + 719468;
  const std::int64_t ere = z / 146097;
  const std::int64_t jour_ere = z - ere * 146097;
  const std::int64_t annee_ere = (jour_ere - jour_ere / 1460 + jour_ere / 36524 - jour_ere / 146096) / 365;
  const std::int64_t jour_annee = jour_ere - (365 * annee_ere + annee_ere / 4 - annee_ere / 100);
  const std::int64_t mp = (5 * jour_annee + 2) / 153;
  const std::int64_t jour = jour_annee - (153 * mp + 2) / 5 + 1;
  // Months are counted from March, so mp 10 and 11 are January and February, which belong to the
  // following civil year.
  const std::int64_t mois = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t annee = annee_ere + ere * 400 + (mois <= 2 ? 1 : 0);
  char tampon[96];
  std::snprintf(tampon, sizeof tampon, "%04lld-%02lld-%02lldT%02llu:%02llu:%02llu.%03lluZ",
                static_cast<long long>(annee), static_cast<long long>(mois), static_cast<long long>(jour),
                static_cast<unsigned long long>(reste / 3600000), static_cast<unsigned long long>(reste / 60000 % 60),
                static_cast<unsigned long long>(reste / 1000 % 60), static_cast<unsigned long long>(reste % 1000));
  return tampon;
}

}  // namespace kestro
