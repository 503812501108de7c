#include "cli/keys.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "store/files.hpp"
#include "store/json_decode.hpp"
#include "store/paths.hpp"
#include "store/store.hpp"
#include "tui/display_width.hpp"
#include "tui/text.hpp"
#include "wizard/credentials.hpp"

namespace cli {

namespace {

Answer failure(std::string why) {
  return {1, "", "tarnwick: " + why + "\n"};
}

std::string padded(std::string text, int width) {
  const int shown = tui::textWidth(text, false);
  if (shown < width)
    text.append(static_cast<std::size_t>(width - shown), ' ');
  return text;
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Whether the key step would take the key today, and if not, why.
std::string verdict(const catalogue::Provider& provider, const std::string& key) {
  auto problem = wizard::keyProblem(provider.ID, wizard::trimWhiteSpace(key));
  if (!problem)
    return "form ok";
  constexpr std::string_view kLead = "Error: ";
  if (problem->starts_with(kLead))
    problem->erase(0, kLead.size());
  return "form refused: " + *problem;
}

// The configuration directory, or why there is none to read.
struct Place {
  std::string configDir;
  std::optional<std::string> problem;
};
Place findConfigDir(const tui::Environment& env) {
  const std::string home = store::homeDirectory(env.value("HOME"));
  if (home.empty())
    return {{}, "no home directory: HOME is not an absolute path and /etc/passwd names none"};
  return {store::configDirFromHome(home), std::nullopt};
}

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string keysReport(const KeysFacts& facts) {
  struct Row {
    std::string name, masked, verdict;
  };
  std::vector<Row> rows;
  int nameWidth = 0;
  int maskedWidth = 0;
  for (const catalogue::Provider& provider : catalogue::providers()) {
    const auto key = facts.keys.find(provider.ID);
    if (key == facts.keys.end())
      continue;
    rows.push_back({provider.Name, wizard::maskedKey(provider.ID, key->second),
                    verdict(provider, key->second)});
    nameWidth = std::max(nameWidth, tui::textWidth(rows.back().name, false));
    maskedWidth = std::max(maskedWidth, tui::textWidth(rows.back().masked, false));
  }
  std::string out;
  if (rows.empty()) {
    out = "No API key is stored (" + facts.path + (facts.exists ? "" : " does not exist") + ").\n";
  } else {
    for (const Row& row : rows)
      out += padded(row.name, nameWidth) + "  " + padded(row.masked, maskedWidth) + "  " +
             row.verdict + "\n";
    out += "File: " + facts.path + " (mode " + octal(facts.mode) + ")\n";
    if ((facts.mode & (S_IRGRP | S_IROTH)) != 0)
      out += "Warning: group or others can read it; chmod 600 " + facts.path +
             " (the next start of tarnwick does the same)\n";
  }
  if (facts.exists && !facts.exact)
    out += "Warning: " + facts.path +
           " is not an object of strings as it stands; the next key stored keeps a copy of it "
           "aside\n";
  for (const catalogue::Provider& provider : catalogue::providers()) {
    if (provider.keyVariable.empty())
      continue;
    const auto set = facts.variablesSet.find(provider.keyVariable);
    const bool isSet = set != facts.variablesSet.end() && set->second;
    out += provider.Name + ": " + std::string(provider.keyVariable) +
           (isSet ? " is set" : " is not set") + "\n";
  }
  return out;
}

std::optional<std::string> providerNamed(std::string_view argument) {
  for (const catalogue::Provider& provider : catalogue::providers()) {
    if (tui::equalAsciiFold(argument, provider.ID) || tui::equalAsciiFold(argument, provider.Name))
      return provider.ID;
  }
  return std::nullopt;
}

Answer listKeys(const tui::Environment& env) {
  const Place place = findConfigDir(env);
  if (place.problem)
    return failure(*place.problem);
  KeysFacts facts;
  facts.path = store::secretsPath(place.configDir);
  for (const catalogue::Provider& provider : catalogue::providers()) {
    if (!provider.keyVariable.empty())
      facts.variablesSet[std::string(provider.keyVariable)] =
          !env.value(provider.keyVariable).empty();
  }
  if (exists(place.configDir)) {
    if (auto problem = store::configDirProblem(place.configDir))
      return failure(*problem);
    struct stat st {};
    if (lstat(facts.path.c_str(), &st) == 0) {
      // Read as the wizard reads it, and nothing changed: a wide mode is
      // reported here, not mended.
      if (auto problem = store::foreignProblem(facts.path, false))
        return failure(facts.path + " is not used: " + *problem);
      errno = 0;
      const auto text = store::readOwnFile(facts.path);
      if (!text)
        return failure("cannot read " + facts.path + ": " + std::strerror(errno));
      store::SecretsFile file = store::readSecretsFile(*text);
      facts.exists = true;
      facts.mode = st.st_mode;
      facts.exact = file.exact;
      facts.keys = std::move(file.keys);
    }
  }
  return {0, keysReport(facts), ""};
}

Answer forgetKey(const tui::Environment& env, std::string_view argument, std::int64_t now) {
  const auto id = providerNamed(argument);
  if (!id) {
    std::string known;
    for (const catalogue::Provider& provider : catalogue::providers())
      known += (known.empty() ? "" : ", ") + provider.ID;
    return failure("no provider is named '" + std::string(argument) + "' (providers: " + known +
                   ")");
  }
  const catalogue::Provider& provider = *catalogue::findProvider(*id);
  const Place place = findConfigDir(env);
  if (place.problem)
    return failure(*place.problem);
  const std::string path = store::secretsPath(place.configDir);
  const std::string none =
      "no key is stored for " + provider.Name +
      (provider.keyVariable.empty() ? ""
                                    : "; its key comes from " + std::string(provider.keyVariable) +
                                          ", which this does not change");
  if (!exists(path))
    return failure(none);
  const store::Forgotten forgotten = store::forgetKey(place.configDir, provider.ID, now);
  if (!forgotten.written)
    return failure("cannot forget the " + provider.Name + " key: " + forgotten.written.reason);
  if (!forgotten.removed)
    return failure(none);
  return {0,
          "Removed the " + provider.Name + " key " +
              wizard::maskedKey(provider.ID, *forgotten.removed) + " from " + path + "\n",
          ""};
}

}  // namespace cli
