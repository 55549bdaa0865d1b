// BenchChurn: a plug-in for the load/unload soak whose variables change their attributes at
// every load. At load it reads two variables of the host's: churn_variables (how many variables
// to register) and churn_generation (the generation it is loaded in), and registers
// churn_0 .. churn_<N-1> with a default, a description and limits of that generation, so that no
// registration repeats the attributes of the previous load.
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "test_module_entries.h"

namespace {

class BenchChurn final : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override {
        CVarWrapper count = cvarManagerRef->getCvar("churn_variables");
        CVarWrapper generation = cvarManagerRef->getCvar("churn_generation");
        const int n = count ? count.getIntValue() : 0;
        const int g = generation ? generation.getIntValue() : 0;
        const std::string text = std::to_string(g);
        const std::string description = "generation " + text;
        for (int i = 0; i < n; ++i) {
            cvarManagerRef->registerCvar("churn_" + std::to_string(i), text, description, true,
                                         true, 0.0f, true, static_cast<float>(g + 1));
        }
    }
};

}  // namespace

TARVEL_TEST_MODULE_ENTRIES(BenchChurn, "BenchChurn")
