# One-line entry points; CMake does the real work.
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
BINDIR     ?= bin
DESTDIR    ?=
# ON turns every compiler warning into an error (CI does).
SUMGRID_WERROR ?= OFF
# ON: the high-score tables of every user in /var/games/sumgrid, written by the setgid
# record-score (as the Debian package has them).
SUMGRID_SYSTEM_SCORES ?= OFF

.PHONY: play build test-configure test-build test test-package test-all install uninstall deb bench fuzz clean

# Run as root (sudo make install) in someone's tree, the build runs as the owner of the tree,
# so that nothing in it becomes root's and the owner's next build, make deb or make install
# DESTDIR=... still works.
OWNER    := $(shell stat -c %U .)
AS_OWNER := $(if $(and $(filter 0,$(shell id -u)),$(filter-out root,$(OWNER))),runuser -u $(OWNER) --)

build:
	$(AS_OWNER) cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSUMGRID_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX="$(PREFIX)" -DCMAKE_INSTALL_BINDIR=$(BINDIR) \
	  -DSUMGRID_SYSTEM_SCORES=$(SUMGRID_SYSTEM_SCORES)
	$(AS_OWNER) cmake --build $(BUILD) -j $(JOBS) --target sumgrid record-score sumgrid_docs

play: build
	./$(BUILD)/sumgrid

# A compiler named on the command line or in the environment (make test CXX=clang++) is the
# one the test build uses, also in a build folder configured before.
TEST_CXX = $(if $(filter command line environment,$(origin CXX)),-DCMAKE_CXX_COMPILER=$(CXX))

# test: every test but the package test (the CTest label package: two package builds, minutes
# of them); test-package: that one alone; test-all: all of them, as .ci/run runs them.
test-configure:
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSUMGRID_SANITIZE=ON \
	  -DSUMGRID_WERROR=$(SUMGRID_WERROR) $(TEST_CXX)

test-build: test-configure
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: test-build
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --label-exclude package

# The package test builds its own copies of the program; it needs no test build.
test-package: test-configure
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --label-regex package

test-all: test-build
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# make install PREFIX=/usr BINDIR=games DESTDIR=/tmp/stage installs as a Debian game would.
# Stripped binaries; installed-files.txt in the build folder lists what went where, for
# make uninstall, and stays the owner's.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt >$(BUILD)/installed-files.txt
	$(if $(AS_OWNER),chown $(OWNER): $(BUILD)/install_manifest.txt $(BUILD)/installed-files.txt)

# Removes every file that the last make install put in place, and nothing else.
uninstall:
	cmake -DRECORD=$(BUILD)/installed-files.txt -P cmake/SumgridUninstall.cmake

# sumgrid_<version>_<arch>.deb and sumgrid-dbgsym_<version>_<arch>.deb, with their .buildinfo
# and .changes, in $(BUILD): dpkg-buildpackage on a copy of the sources, since it writes its
# results beside the source tree.
DEB_TREE = $(BUILD)/deb/sumgrid
deb:
	rm -rf $(BUILD)/deb
	mkdir -p $(DEB_TREE)
	cp -R CMakeLists.txt LICENSE README.md cmake data debian doc src $(DEB_TREE)/
	cd $(DEB_TREE) && dpkg-buildpackage -us -uc -b -j$(JOBS)
	mv $(BUILD)/deb/*.deb $(BUILD)/deb/*.buildinfo $(BUILD)/deb/*.changes $(BUILD)/
	rm -rf $(BUILD)/deb

# Beside nudoku when it is installed (sudo apt-get install nudoku); BENCH_ARGS="--runs 7" etc.
bench: build
	python3 bench/bench.py ./$(BUILD)/sumgrid $(BENCH_ARGS)

fuzz:
	JOBS=$(JOBS) bash fuzz/run.sh

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
