/*
 * Brings an engine process through its handshake to the point where it takes a game, and settles
 * the two player names of a match. The check starts the engines one after the other and stops each
 * before going on, whether it passed or not. The first failure ends the check with a message that
 * says which engine it was; names are worked out only after both have passed.
 */
#include "tools/match_engine.h"

#include <algorithm>

bool match_engine_ready(uci_client_t* client, const match_engine_t* engine, match_log_t* log,
                        const std::string& label, std::string* error) {
  if (!uci_client_start(client, engine->argv, engine->dir, log, label, error)) return false;
  if (!uci_client_handshake(client, engine->options, EngineHandshakeTimeoutUs, error)) {
    return false;
  }
  std::string line;
  // Short-circuit order matters: the wait begins only once both lines were sent, and each step
  // gets a fresh deadline. After a false return the client is still the caller's to stop.
  if (!uci_client_send(client, "ucinewgame", uci_now_us() + EngineSendTimeoutUs) ||
      !uci_client_send(client, "isready", uci_now_us() + EngineSendTimeoutUs) ||
      uci_client_wait_for(client, "readyok", &line, uci_now_us() + EngineHandshakeTimeoutUs) !=
          UciLine) {
    *error = "no \"readyok\" after \"ucinewgame\"";
    return false;
  }
  return true;
}

bool match_engine_check(const match_config_t* config, match_log_t* log, std::string names[2],
                        std::string* error) {
  std::string ids[2];
  for (int e = 0; e < 2; e++) {
    const match_engine_t* engine = &config->engines[e];
    const std::string label =
        engine->name.empty() ? "engine" + std::to_string(e + 1) : engine->name;
    uci_client_t client;
    std::string problem;
    const bool ok = match_engine_ready(&client, engine, log, label, &problem);
    ids[e] = client.name;
    uci_client_stop(&client);
    if (!ok) {
      // Named by its name, or else by its command line as given.
      std::string command;
      const auto& argv = engine->argv;
      const bool shell = argv.size() == 3 && argv[0] == "/bin/sh" && argv[1] == "-c";
      // For a shell command only the third argument is shown, less its first five characters, so
      // it must hold at least five.
      for (size_t i = shell ? 2 : 0; i < argv.size(); i++) {
        command += (command.empty() ? "" : " ") + (shell ? argv[i].substr(5) : argv[i]);
      }
      *error = "engine " + std::to_string(e + 1) + " (" +
               (engine->name.empty() ? command : engine->name) + "): " + problem;
      return false;
    }
  }
  for (int e = 0; e < 2; e++) {
    names[e] = config->engines[e].name.empty() ? ids[e] : config->engines[e].name;
  }
  if (names[0] == names[1] && config->engines[0].name.empty() && config->engines[1].name.empty()) {
    // The same program on both sides: the settings that differ tell the two apart.
    for (int e = 0; e < 2; e++) {
      const auto& own = config->engines[e].options;
      const auto& other = config->engines[1 - e].options;
      std::string settings;
      for (const auto& option : own) {
        // Name and value must both match to be left out: Hash=16 against Hash=64 puts a suffix on
        // both names, while an option set on one side only marks that side.
        if (std::find(other.begin(), other.end(), option) != other.end()) continue;
        settings += (settings.empty() ? "" : ", ") + option.first + "=" + option.second;
      }
      if (!settings.empty()) names[e] += " (" + settings + ")";
    }
  }
  // Still equal when the settings match or the user gave both the same name.
  if (names[0] == names[1]) names[1] += " #2";
  return true;
}
