// The Python function registry and calls in the test process: which names
// are Python references, how results of each kind come back, the failure
// codes, and the module "quentar" outside a material call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/extensions/python.h"
#include "core/input/python_hooks.h"
#include "tests/support/quentar_run.h"

namespace {

constexpr const char* kModule = R"(
import quentar

def truth():
    return True

def mixed():
    return [1, 2.5, "x"]

def nothing():
    return None

def half(x):
    return x / 2

def scaled(n, x):
    return n * x

def many():
    return [float(k) for k in range(300)]

def boom(x):
    raise KeyError("boom")

def outside():
    return [quentar.get_stress(0, 0) is None, quentar.set_stress([1.0] * 6, 0, 0) is None,
            quentar.load_curve(0, 1.0) is None, quentar.get_material_prop() is None]

def declare():
    quentar.set_num_history(3)

class Counter:
    def __call__(self):
        return 7

counter = Counter()
)";

// One interpreter for the test process, with the module "conv".
class PythonRegistry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path folder = quentar_test::unique_test_folder("python_registry");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "conv.py") << kModule;
    python_modules_reset();
    python_init("quentar", folder.string());
    python_add_module((folder / "conv.py").string());
  }

  // Calls conv.<function> with the reals; the values it gave.
  static std::vector<double> call(const std::string& function, std::vector<double> reals = {}, int capacity = 100) {
    std::int32_t id = -1;
    EXPECT_TRUE(python_register_function("conv." + function, id));
    std::vector<double> results(static_cast<std::size_t>(capacity) + 1, -99.0);
    std::int32_t count = 0;
    EXPECT_EQ(python_call_status(id, 0, nullptr, static_cast<int>(reals.size()), reals.data(), count, results.data(),
                                 capacity),
              0);
    EXPECT_EQ(results[static_cast<std::size_t>(capacity)], -99.0) << "written beyond the room";
    results.resize(static_cast<std::size_t>(std::max(count, 0)));
    return results;
  }

  static int status(const std::string& function, int ints, int reals) {
    std::int32_t id = -1;
    EXPECT_TRUE(python_register_function("conv." + function, id));
    const std::int32_t int_args[2] = {3, 4};
    const double real_args[2] = {1.5, 2.5};
    double results[4] = {};
    std::int32_t count = 0;
    return python_call_status(id, ints, int_args, reals, real_args, count, results, 4);
  }
};

TEST(PythonNames, OnlyDottedNamesWithoutOperatorsAreRegistered) {
  const struct {
    const char* name;
    bool registered;
  } cases[] = {{"a.b", true},   {"a.b.c", false}, {"a+b.c", false}, {"2x.f", false},
               {"m.f2", true},  {"m.f%", false},  {"x<y.f", false}, {"plain", true}};
  for (const auto& c : cases) {
    std::int32_t id = -1;
    EXPECT_EQ(python_register_function(c.name, id), c.registered) << c.name;
  }
  std::int32_t first = -1, again = -1, next = -1;
  ASSERT_TRUE(python_register_function("reg.f", first));
  ASSERT_TRUE(python_register_function("reg.f", again));
  ASSERT_TRUE(python_register_function("reg.g", next));
  EXPECT_EQ(again, first);
  EXPECT_EQ(next, first + 1);
  EXPECT_EQ(has_expression_operator("abc"), -1);
  EXPECT_EQ(has_expression_operator("9abc"), 1);
  EXPECT_EQ(has_expression_operator("ab-c"), 2);
}

TEST_F(PythonRegistry, ResultsOfEveryKind) {
  EXPECT_EQ(call("truth"), std::vector<double>{1.0});
  EXPECT_EQ(call("mixed"), (std::vector<double>{1.0, 2.5, 0.0}));
  EXPECT_EQ(call("nothing"), std::vector<double>{0.0});
  EXPECT_EQ(call("half", {3.0}), std::vector<double>{1.5});
  EXPECT_EQ(call("counter"), std::vector<double>{7.0});  // no __code__: no arguments
  // A list longer than the caller's room fills the room and no more.
  const std::vector<double> many = call("many", {}, 10);
  ASSERT_EQ(many.size(), 10u);
  EXPECT_EQ(many[9], 9.0);
  // Integers come first, then reals.
  std::int32_t id = -1;
  ASSERT_TRUE(python_register_function("conv.scaled", id));
  const std::int32_t n = 3;
  const double x = 0.5;
  double result = 0.0;
  std::int32_t count = 0;
  ASSERT_EQ(python_call_status(id, 1, &n, 1, &x, count, &result, 1), 0);
  EXPECT_EQ(result, 1.5);
}

TEST_F(PythonRegistry, FailureCodes) {
  EXPECT_EQ(status("half", 0, 2), kPythonArgumentCount);
  EXPECT_EQ(status("scaled", 1, 0), kPythonArgumentCount);
  EXPECT_EQ(status("missing", 0, 0), kPythonNoFunction);
  EXPECT_EQ(status("boom", 0, 1), kPythonRaised);
  EXPECT_EQ(python_error_message(kPythonArgumentCount, "half"),
            " Number of arguments in function call does not match the function definition 'half'");
  EXPECT_EQ(python_error_message(kPythonNoFunction, "missing"), " Failed to load function 'missing'");
}

TEST_F(PythonRegistry, ModuleOutsideAMaterialCall) {
  // Getters give None and setters do nothing outside a call; load_curve of
  // ID 0 is None.
  EXPECT_EQ(call("outside"), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
  // Declarations outside set_mat_state_variables raise.
  EXPECT_EQ(status("declare", 0, 0), kPythonRaised);
}

TEST_F(PythonRegistry, FatalErrorsEndTheProcessWithStatusOne) {
  std::int32_t id = -1;
  ASSERT_TRUE(python_register_function("conv.half", id));
  EXPECT_EXIT(
      {
        double r = 0.0;
        std::int32_t count = 0;
        python_call(id, 0, nullptr, 0, nullptr, count, &r, 1);
      },
      ::testing::ExitedWithCode(1), "does not match the function definition 'half'");
  ASSERT_TRUE(python_register_function("nomodule.f", id));
  EXPECT_EXIT(
      {
        double r = 0.0;
        std::int32_t count = 0;
        python_call(id, 0, nullptr, 0, nullptr, count, &r, 1);
      },
      ::testing::ExitedWithCode(1), "couldn't find python module: nomodule");
}

}  // namespace

namespace {

// The built-in names: "test" and the entries of the "pymodules" folder
// beside the program (all levels, without "__" names and compiled files); a
// user module named like one of them is refused with the list.
TEST(PythonBuiltinNames, TestAndThePymodulesEntries) {
  const std::filesystem::path folder = quentar_test::unique_test_folder("python_builtin");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "pymodules" / "pkg");
  for (const char* name : {"mylib.py", "__init__.py", "mylib.pyc", "pkg/inner.py"})
    std::ofstream(folder / "pymodules" / name) << "\n";
  std::ofstream(folder / "pkg.py") << "x = 1\n";
  std::ofstream(folder / "mylib.py") << "x = 1\n";
  python_modules_reset();
  python_init((folder / "quentar").string(), folder.string(), folder.string());
  std::vector<std::string> names = python_builtin_names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"inner.py", "mylib.py", "pkg", "test"}));
  // "mylib.py" in the folder does not block the module mylib; "pkg" does.
  set_python_module_loader(nullptr);
  python_add_module((folder / "mylib.py").string());
  EXPECT_EQ(python_modules().size(), 1u);
  // The message goes to the console and the report (standard output).
  EXPECT_EXIT(python_add_module((folder / "pkg.py").string()), ::testing::ExitedWithCode(1), "");
  std::filesystem::remove_all(folder);
}

// During the run a failed call may come from any thread of a parallel
// stage: it is only recorded there, and the failure handler (which writes
// the results and ends the run) runs once, on the thread that checks.
std::thread::id checking_thread;

TEST_F(PythonRegistry, RunFailuresEndTheRunOnceFromTheCheckingThread) {
  std::int32_t id = -1;
  ASSERT_TRUE(python_register_function("conv.half", id));
  EXPECT_EXIT(
      {
        checking_thread = std::this_thread::get_id();
        set_python_failure_handler([](const std::string& reason) {
          std::fprintf(stderr, "handler on %s: %s\n",
                       std::this_thread::get_id() == checking_thread ? "the checking thread" : "a worker",
                       reason.c_str());
          std::exit(1);
        });
        std::vector<std::thread> workers;
        for (int k = 0; k < 4; ++k) {
          workers.emplace_back([id] {
            double r = 0.0;
            std::int32_t count = 0;
            python_call(id, 0, nullptr, 0, nullptr, count, &r, 1);
          });
        }
        for (std::thread& w : workers) w.join();
        std::fprintf(stderr, "calls returned\n");
        python_check_failure();
      },
      ::testing::ExitedWithCode(1),
      "calls returned.*handler on the checking thread:  Number of arguments in function call does not match "
      "the function definition 'half'");
}

}  // namespace
