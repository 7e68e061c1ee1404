# One-line entry points; CMake does the real work.
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
BINDIR     ?= bin
DESTDIR    ?=
# ON turns every compiler warning into an error (CI does).
SUMGRID_WERROR ?= OFF

.PHONY: play build test install deb bench fuzz clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSUMGRID_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target sumgrid sumgrid_docs

play: build
	./$(BUILD)/sumgrid

# A compiler named on the command line or in the environment (make test CXX=clang++) is the
# one the test build uses, also in a build folder configured before.
TEST_CXX = $(if $(filter command line environment,$(origin CXX)),-DCMAKE_CXX_COMPILER=$(CXX))

test:
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSUMGRID_SANITIZE=ON \
	  -DSUMGRID_WERROR=$(SUMGRID_WERROR) $(TEST_CXX)
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# make install PREFIX=/usr BINDIR=games DESTDIR=/tmp/stage installs as a Debian game would.
install: build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_BINDIR=$(BINDIR)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# sumgrid_<version>_<arch>.deb in $(BUILD): /usr/games/sumgrid and its man page.
deb: build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_BINDIR=games
	cd $(BUILD) && cpack -G DEB

# Beside nudoku when it is installed (sudo apt-get install nudoku); BENCH_ARGS="--runs 7" etc.
bench: build
	python3 bench/bench.py ./$(BUILD)/sumgrid $(BENCH_ARGS)

fuzz:
	JOBS=$(JOBS) bash fuzz/run.sh

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
