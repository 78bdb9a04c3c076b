% SPDX-License-Identifier: MIT
% Implicit expansion: the arguments combine as MATLAB/Octave arithmetic combines
% them (scalars and dimensions of size 1 stretch), the result has the combined
% shape, and every element is the call on the elements in its place: compared
% bit for bit with the call on arrays expanded beforehand with repmat, and with
% scalar calls. Run by run_tests.m.

%!function expanded = expanded_to (array, shape)
%!  own = size (array);
%!  own(end + 1:numel (shape)) = 1;
%!  shape(end + 1:numel (own)) = 1;
%!  factor = shape;
%!  factor(own == shape) = 1;  % each dimension of the array is 1 or already the shape's
%!  expanded = repmat (array, factor);
%!endfunction

%!function assert_expands (operation, varargin)
%!  % operation on varargin equals operation on them all expanded to the shape arithmetic gives.
%!  combined = varargin{1};
%!  for j = 2:numel (varargin)
%!    combined = combined + zeros (size (varargin{j}));
%!  end
%!  shape = size (combined);
%!  full = cellfun (@(a) expanded_to (a, shape), varargin, "UniformOutput", false);
%!  value = operation (varargin{:});
%!  assert (size (value), shape);
%!  assert (typecast (value(:), "uint64"), typecast (operation (full{:})(:), "uint64"));
%!endfunction

%!test  # rows against columns: strikes across, volatilities down
%! K = [80, 90, 100, 110, 120];
%! sigma = [0.1; 0.2; 0.3];
%! price = Black (100, K, sigma, 1, 1);
%! assert (size (price), [3, 5]);
%! for i = 1:3
%!   for j = 1:5
%!     assert (num2hex (price(i, j)), num2hex (Black (100, K(j), sigma(i), 1, 1)));
%!   end
%! end
%! assert (ImpliedBlackVolatility (price, 100, K, 1, 1), repmat (sigma, 1, 5), 1e-14);

%!test  # the same call through every layout of singleton and full dimensions
%! F = 100;
%! K = [90, 100, 110];
%! sigma = [0.15; 0.25];
%! T = reshape ([0.5, 1, 2, 4], 1, 1, 4);
%! q = reshape ([1, -1], 1, 1, 1, 2);
%! assert_expands (@Black, F, K, sigma, T, q);
%! assert_expands (@Black, F, K', sigma', T, q);
%! assert_expands (@BlackVega, ones (2, 3, 4) * 100, K, sigma, 1, 1);
%! assert_expands (@Black, reshape (90:101, 2, 3, 2), reshape ([95, 105], 1, 1, 2), 0.2, 1, [1; -1]);
%! assert_expands (@NormalisedBlack, (-2:0.5:2)', [0.01, 0.1, 1], 1);
%! assert_expands (@tav_rix, [0.01; 0.1; 0.3], 0, [0, 1, 2, 3]);

%!test  # a run that is one long row, with the scalars held
%! x = linspace (-3, 3, 10001);
%! value = NormalisedBlack (x, 0.4, -1);
%! assert (size (value), [1, 10001]);
%! assert (num2hex (value(1234)), num2hex (NormalisedBlack (x(1234), 0.4, -1)));
%! assert (num2hex (value(end)), num2hex (NormalisedBlack (x(end), 0.4, -1)));

%!test  # trailing singleton dimensions drop, as size() shows them
%! assert (size (Black (ones (2, 3, 1, 1), 1, 0.2, 1, 1)), [2, 3]);
%! assert (size (Black (ones (1, 1, 1, 5), 1, 0.2, 1, 1)), [1, 1, 1, 5]);

%!test  # empty arrays: the combined shape, no call
%! assert (size (Black (zeros (0, 3), [90, 100, 110], 0.2, 1, 1)), [0, 3]);
%! assert (size (Black (zeros (0, 3), 100, 0.2, 1, 1)), [0, 3]);
%! assert (size (Black (ones (3, 0), ones (1, 0), 0.2, 1, 1)), [3, 0]);
%! assert (size (Black ([], 100, 0.2, 1, 1)), [0, 0]);
%! assert (size (Black (zeros (1, 0, 2), ones (4, 1), 0.2, 1, 1)), [4, 0, 2]);
%! assert (class (Black (zeros (0, 3), 100, 0.2, 1, 1)), "double");

%!test  # NaN and the sentinels are values, as in C
%! v = ImpliedBlackVolatility ([NaN, 0, 5, 1e-3, 200], 100, 95, 1, 1);
%! assert (v, [NaN, -realmax, 0, -realmax, realmax]);
%! assert (isnan (Black (-1, 100, 0.2, 1, 1)));
