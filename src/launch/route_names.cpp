#include "launch/route_names.hpp"

#include "catalogue/catalogue.hpp"

namespace launch {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// P in front of the name unless the name already begins with P.
std::string prefixed(std::string_view prefix, std::string_view name) {
  if (name.substr(0, prefix.size()) == prefix)
    return std::string(name);
  return std::string(prefix) + std::string(name);
}

bool routesThroughOpenRouter(std::string_view providerID) {
  const catalogue::Provider* provider = catalogue::findProvider(providerID);
  return provider != nullptr && provider->throughOpenRouter;
}

// The vendor part of OpenCode's provider/model name with a direct provider;
// an id that the catalogue does not know stands for itself.
std::string_view vendorOf(std::string_view providerID) {
  const catalogue::Provider* provider = catalogue::findProvider(providerID);
  return provider != nullptr ? provider->vendor : providerID;
}

}  // namespace

std::string openRouterModelName(std::string_view name) {
  if (contains(name, "gemini")) {
    std::string out = prefixed("google/", name);
    if (contains(out, "gemini-3") && !contains(out, "preview"))
      out += "-preview";
    return out;
  }
  if (contains(name, "gpt"))
    return prefixed("openai/", name);
  if (contains(name, "deepseek"))
    return prefixed("deepseek/", name);
  if (contains(name, "kimi"))
    return prefixed("moonshotai/", name);
  if (contains(name, "qwen"))
    return prefixed("qwen/", name);
  return std::string(name);
}

std::string agentModelName(std::string_view agentID, std::string_view providerID,
                           std::string_view modelName) {
  const catalogue::AgentInfo* agent = catalogue::findAgent(agentID);
  const catalogue::ModelNaming naming =
      agent != nullptr ? agent->modelNaming : catalogue::ModelNaming::AsChosen;
  if (naming == catalogue::ModelNaming::AsChosen)
    return std::string(modelName);
  // The id of the endpoint the agent is pointed at: the catalogue's own for
  // its models; for any other name, OpenRouter's naming rule or the name.
  const catalogue::ModelIds* ids = catalogue::findModelIds(modelName);
  const bool routed = routesThroughOpenRouter(providerID);
  std::string id;
  if (routed) {
    id = ids != nullptr ? std::string(ids->openRouter) : openRouterModelName(modelName);
  } else {
    id = ids != nullptr ? std::string(ids->vendor) : std::string(modelName);
  }
  if (naming == catalogue::ModelNaming::EndpointId)
    return id;
  if (routed)
    return prefixed("openrouter/", id);
  if (contains(modelName, "/") || providerID.empty())
    return std::string(modelName);
  return std::string(vendorOf(providerID)) + "/" + id;
}

}  // namespace launch
