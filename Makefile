# The two front doors: `make run` and `make test`. Both install what is missing first.
# CI (.ci/run) adds the instrumented checks: `make test-sanitize` and `make fuzz`.
BUILD ?= build
SAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# Parallel build jobs; empty lets the build tool choose.
JOBS ?=
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DVEXO_WERROR=ON
endif
BUILD_JOBS = $(if $(JOBS),-j$(JOBS))

# Sanitizer reports go to files, so that one from any process a test starts (the program, the
# probes) is seen too, not only one from the test itself.
SAN_REPORTS = $(abspath $(SAN_BUILD))/sanitizer-reports
SAN_ENV = ASAN_OPTIONS=log_path=$(SAN_REPORTS)/asan:detect_leaks=1 \
          LSAN_OPTIONS=suppressions=$(abspath tests/support/leaks.supp):print_suppressions=0 \
          UBSAN_OPTIONS=log_path=$(SAN_REPORTS)/ubsan:print_stacktrace=1

.PHONY: deps build run test test-sanitize fuzz clean

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD) $(BUILD_JOBS)

run: build
	$(BUILD)/src/host/VEXO

test: build
	ctest --test-dir $(BUILD) --output-on-failure

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer: any report fails.
test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -G Ninja -DVEXO_SANITIZE=ON $(CMAKE_FLAGS)
	rm -rf $(SAN_REPORTS) && mkdir -p $(SAN_REPORTS)
	$(SAN_ENV) cmake --build $(SAN_BUILD) $(BUILD_JOBS)
	$(SAN_ENV) ctest --test-dir $(SAN_BUILD) --output-on-failure; status=$$?; \
	if ls $(SAN_REPORTS)/* >/dev/null 2>&1; then \
	  echo "sanitizer reports:"; cat $(SAN_REPORTS)/*; exit 1; \
	fi; exit $$status

# The fuzz targets, each for FUZZ_SECONDS on a copy of its seeds (needs clang).
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVEXO_FUZZ=ON -DVEXO_BUILD_TESTS=OFF \
	  -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) $(BUILD_JOBS) --target vexo_fuzzers
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
